#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kit::soak {

// What the mutator does to the tree while the window works on it.
enum class Fault : int {
  kCreated,         // a new file, often a copy of another's bytes
  kGrown,           // bytes appended to a file
  kRemoved,         // a file unlinked
  kRenamed,         // a file or folder moved within the tree
  kMadeUnreadable,  // a file or folder lost its read permission
  kMadeReadable,    // ... and got it back
  kFolderCopied,    // a folder's files copied into a new folder (a twin)
  kFolderRemoved,   // a folder and all below it removed
  kOverwritten,     // a file's bytes replaced by as many others in place, its time often set back
};
inline constexpr int kFaultKinds = 9;
const char* FaultName(Fault fault);

// A thread that changes a tree of files under `root` between Start and Stop, and
// remembers every path it touched since the last ForgetTouched.
class TreeMutator {
 public:
  TreeMutator(std::string root, uint32_t seed, size_t target_files);
  ~TreeMutator();

  // The first tree: folders at three depths, twins among them, files of a few
  // contents and sizes.
  void Populate();
  void Start();
  void Stop();

  // Whether `path` (a row's path) may differ from the disk because of a change
  // since ForgetTouched: the path itself, an entry directly in it, or a folder above it was touched.
  bool Explains(const std::string& path) const;
  void ForgetTouched();
  // Notes a change made by someone else (while the mutator is stopped).
  void Touch(const std::string& path);
  // Replaces a file's bytes in place with as many other bytes; with `set_time_back`
  // its modification time stays what it was.
  bool Overwrite(const std::string& path, bool set_time_back);

  const std::array<uint64_t, kFaultKinds>& Counts() const { return counts_; }
  // Some existing folder and file of the tree (empty when there is none).
  std::string SomeFolder();
  std::string SomeFile();

  // File bytes: one of a few contents cut to one of a few lengths, so that copies are common.
  static std::string Content(uint32_t id, size_t length);

 private:
  struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;     // the root not among them
    std::vector<std::string> unreadable;  // files and folders without the owner's read permission
  };
  Listing List() const;
  void Run();
  void Step();
  bool Apply(Fault fault, const Listing& listing);
  std::string NewName(const std::string& folder, const char* stem);
  size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

  const std::string root_;
  const size_t target_files_;
  std::mt19937 random_;
  uint64_t names_ = 0;
  std::array<uint64_t, kFaultKinds> counts_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex touched_mutex_;
  std::vector<std::string> touched_;
};

}  // namespace kit::soak
