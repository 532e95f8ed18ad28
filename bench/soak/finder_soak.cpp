// A finder window, offscreen, through many batches over a tree that another thread keeps
// changing, with second starts handing paths over and deletes going to a private trash.
// The tree mixes owners, modes, attributes and ACLs. Checks come from "Check dublicate"
// or a keep rule; some deletes are undone. Between a command's question and its work
// some folders it will act in are swapped for links out of the tree. After each batch:
// every row against the disk, the trash against what was checked, what an undo brought
// back against what went, the folders beside the tree untouched, no path's owner, mode or
// attributes changed and no file's bytes lost by a command, and the resident memory.
// Exits 1 when anything failed.
//
//   finder-soak --kind folder|file [--batches N] [--files N] [--seed N] [--rss-bound-mib N]
//               [--work DIR] [--keep]
#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "bench/soak/disk_record.hpp"
#include "bench/soak/folder_swaps.hpp"
#include "bench/soak/link_checks.hpp"
#include "bench/soak/question_changes.hpp"
#include "bench/soak/second_starts.hpp"
#include "bench/soak/soak_checks.hpp"
#include "bench/soak/tree_dress.hpp"
#include "bench/soak/tree_mutator.hpp"
#include "bench/soak/undo_checks.hpp"
#include "bench/soak/window_seams.hpp"
#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_window.hpp"
#include "bytetwin/link_report.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"
#include "platform/qt/gui_application.hpp"
#include "platform/qt/single_instance.hpp"

namespace fs = std::filesystem;
using namespace kit::soak;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_SOAK_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define KIT_SOAK_ASAN 1
#endif

#ifdef KIT_SOAK_ASAN
// AddressSanitizer keeps freed memory aside (256 MiB by default) and blocks of its own, so
// resident memory starts higher and settles later; a small quarantine lets it settle.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
constexpr double kRssBoundMib = 32;
#else
constexpr double kRssBoundMib = 8;
#endif

struct Options {
  RowKind kind = RowKind::kFolder;
  int batches = 300;
  size_t files = 300;
  uint32_t seed = 1;
  double rss_bound_mib = kRssBoundMib;
  std::string work;
  bool keep = false;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: finder-soak --kind folder|file [--batches N] [--files N] [--seed N] [--rss-bound-mib N] "
               "[--work DIR] [--keep]\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  bool kind_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep") {
      options.keep = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (arg == "--kind" && (value == "folder" || value == "file")) {
      options.kind = value == "folder" ? RowKind::kFolder : RowKind::kFile;
      kind_given = true;
    } else if (arg == "--batches") {
      options.batches = std::atoi(value.c_str());
    } else if (arg == "--files") {
      options.files = std::strtoul(value.c_str(), nullptr, 10);
    } else if (arg == "--seed") {
      options.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--rss-bound-mib") {
      options.rss_bound_mib = std::atof(value.c_str());
    } else if (arg == "--work") {
      options.work = value;
    } else {
      Usage();
    }
  }
  if (!kind_given || options.batches < 1) Usage();
  return options;
}

// The work folder: the tree, a folder beside it that nothing may touch, one for the
// folders swapped out of the tree (FolderSwaps), the trash and the runtime folder.
struct WorkFolders {
  std::string root, tree, outside, swaps, data, runtime;
  explicit WorkFolders(std::string base) : root(std::move(base)) {
    tree = root + "/tree";
    outside = root + "/outside";
    swaps = root + "/swaps";
    data = root + "/data";
    runtime = root + "/runtime";
    for (const std::string* folder : {&outside, &swaps, &data, &runtime}) fs::create_directories(*folder);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The trash's folders are there from the start: what a delete makes is only its entries.
    for (const char* part : {"", "/files", "/info"}) {
      fs::create_directories(Trash() + part);
      fs::permissions(Trash() + part, fs::perms::owner_all, fs::perm_options::replace);
    }
    for (int i = 0; i < 4; ++i) {
      const std::string bytes = TreeMutator::Content(i, 100);  // the same bytes as files of the tree
      std::FILE* file = std::fopen((outside + "/same" + std::to_string(i)).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  std::string Trash() const { return data + "/Trash"; }
  // Where the checks of owners, modes and attributes look: everything but the runtime folder.
  DiskRecord Record() const { return RecordDisk({tree, outside, swaps, data}, Trash() + "/info"); }
};

// Each trashed entry's place in the trash, with the path it came from.
NewPaths TrashedFrom(const std::string& trash) {
  NewPaths made;
  for (const TrashedEntry& entry : ListTrash(trash)) made.moved[entry.moved] = entry.original;
  made.made_freely.push_back(trash + "/info");
  return made;
}

std::string TopLevel(const std::string& folder) {
  std::string names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names += entry.path().filename().string() + ' ';
  return names;
}

// The offscreen platform's note on every window shown says nothing about the finders.
QtMessageHandler g_next_handler = nullptr;
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  if (g_next_handler) g_next_handler(type, context, message);
}

// Runs the application's event loop, as the program does between batches (objects deleted
// later go only there), until the window and every second start have been quiet for a moment.
bool Settle(kit::dup::TForm1& form, const SecondStarts& starts, int limit_ms = 120000) {
  QElapsedTimer limit, quiet;
  limit.start();
  quiet.start();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!form.Idle() || !starts.AllDone()) quiet.restart();
    if (quiet.elapsed() >= 50) loop.exit(0);
    if (limit.elapsed() >= limit_ms) loop.exit(1);
  });
  poll.start(5);
  return loop.exec() == 0;
}

std::string Stalled(kit::dup::TForm1& form, const SecondStarts& starts) {
  return std::string(" (window ") + (form.Idle() ? "idle" : "busy") + ", second starts " +
         (starts.AllDone() ? "done" : "waiting") + ")";
}

// Waits, up to a second, for a batch of the window to be running.
void AwaitBusy(kit::dup::TForm1& form) {
  QElapsedTimer limit;
  limit.start();
  while (form.Idle() && limit.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  std::string base = options.work;
  if (base.empty()) {
    char pattern[] = "/tmp/finder-soak-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    base = pattern;
  }
  WorkFolders work(fs::absolute(base).string());
  // A private trash and runtime folder: the user's trash and running finders are never reached.
  qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString(work.data)));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QString::fromStdString(work.runtime)));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_next_handler = qInstallMessageHandler(QuietOffscreenNotes);
  kit::GuiApplication app(argv[0]);

  const bool folders = options.kind == RowKind::kFolder;
  kit::foldertwin::FolderKind folder_kind;
  kit::bytetwin::FileKind file_kind;
  const kit::dup::FinderKind& kind = folders ? static_cast<const kit::dup::FinderKind&>(folder_kind) : file_kind;
  kit::dup::TForm1 form(kind, folders ? kit::foldertwin::kFolderWindow : kit::bytetwin::kFileWindow);
  if (!folders) kit::bytetwin::PrepareWindow(form);

  std::mt19937 random(options.seed);
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

  TreeMutator mutator(work.tree, options.seed, options.files);
  mutator.Populate();
  TreeDress dress;
  uint64_t dressed = dress.DressSome(work.tree, 0.4, random);
  const QString socket = kit::InstanceSocketPath(
      QStringLiteral("TForm1"),
      QString::fromStdString((folders ? kit::foldertwin::kFolderWindow : kit::bytetwin::kFileWindow).caption));
  SecondStarts starts(socket);

  // The window as the program wires it: hand-offs of second starts through the instance server.
  kit::InstanceServer server;
  if (server.HandOffOrListen(socket, {})) {
    std::fprintf(stderr, "another finder answered on %s\n", qPrintable(socket));
    return 1;
  }
  server.SetMessageHandler([&form](const kit::HandOffMessage& message, std::function<void()> done) {
    form.HandOff(message, std::move(done));
  });
  server.SetSessionEndHandler([&form] { form.HandOffEnded(); });

  std::map<std::string, int> errors_shown;
  uint64_t trash_failures = 0, deletes_confirmed = 0, deletes_declined = 0, undos = 0, places_taken = 0;
  // "Отметить копии, кроме": in the folder of the selected row, the oldest, the newest, the shortest path.
  constexpr const char* kKeepRuleNames[] = {"in the selected row's folder", "oldest", "newest", "shortest path"};
  std::array<uint64_t, 4> keep_rules{};
  std::vector<std::string> notices;
  std::map<std::string, int> refilled;  // per path an undo refilled, its rows listed before it
  uint64_t link_runs = 0, link_questions = 0, link_messages = 0, links_separated = 0;
  std::array<uint64_t, kSessionEnds> sessions{};
  bool confirmed = false;
  // Batches with the mutator stopped: the disk changes only while Delete's question is open.
  bool strict = false;
  std::string note;
  TrashExpectation asking;
  FolderSwaps swaps(work.tree, work.swaps);
  QuestionChanges question_changes(mutator, swaps, work.tree, work.outside);
  // The disk as a command found it once its question was answered (and the swaps made):
  // owners, modes, attributes and the bytes of every file.
  DiskRecord before_command;
  bool recorded = false;
  // A replacement by links under way, what it expects, and whether its question swaps folders.
  bool linking = false;
  LinkExpectation links;
  uint64_t delete_swapped = 0, undo_swapped = 0, link_swapped = 0;
  const auto launch = [&](int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<std::string> paths;
      for (int n = 1 + pick(2); n > 0; --n) {
        switch (pick(5)) {
          case 0: paths.push_back(work.tree); break;
          case 1: paths.push_back(work.tree + "/no such " + std::to_string(pick(1000))); break;
          case 2: paths.push_back(mutator.SomeFile()); break;
          default: paths.push_back(mutator.SomeFolder()); break;
        }
        if (paths.back().empty()) paths.back() = work.tree;
      }
      const SessionEnd end = chance(0.7) ? SessionEnd::kWhole : chance(0.6) ? SessionEnd::kVanished : SessionEnd::kCut;
      ++sessions[static_cast<int>(end)];
      starts.Launch(paths, end);
    }
  };
  CheckLog log;
  BindSeams(form, {
                      .error = [&](const QString& message) { ++errors_shown[message.toStdString()]; },
                      .confirm_trash =
                          [&](qsizetype, const QString& asked) {
                            confirmed = chance(0.85);
                            ++(confirmed ? deletes_confirmed : deletes_declined);
                            note = asked.toStdString();
                            if (strict && confirmed) {
                              question_changes.Make(asking, options.kind, random);
                              delete_swapped += swaps.Any();
                              before_command = work.Record();
                              recorded = true;
                            }
                            if (chance(0.4)) launch(1);  // arrives while the files go to the trash
                            return confirmed;
                          },
                      .trash_failures = [&](const QStringList& failures) { trash_failures += failures.size(); },
                      .notice = [&](const QString& message) { notices.push_back(message.toStdString()); },
                      .ask =
                          [&](const QString& question) {
                            ++link_questions;
                            if (question.toStdString() != kit::bytetwin::kHardLinkQuestion)
                              log.Fault("an unknown question: " + question.toStdString());
                            if (linking && chance(0.7)) link_swapped += SwapCheckedFolders(links, swaps, random);
                            if (linking) before_command = work.Record();
                            return true;
                          },
                      .message = [&](const QString&) { ++link_messages; },
                  });
  form.show();

  const std::string outside_before = Snapshot(work.outside), top_before = TopLevel(work.root);
  const int warm_up = std::max(5, options.batches / 5);
  uint64_t rss_warm = 0, rss_peak = 0, rss_after_warm_up = 0, rss_final = 0, heap_warm = 0, heap_final = 0;
  uint64_t rows_seen = 0;
  int batch = 0, since_clear = 0;
  bool hung = false;
  QElapsedTimer clock;
  clock.start();
  for (batch = 1; batch <= options.batches; ++batch) {
    const size_t faults_before = log.faults.size();
    // Half of the batches leave the tree still until Delete's question, so that what
    // changes then, and only that, can be told from what the question counted.
    strict = chance(0.5);
    recorded = false;
    if (strict) dressed += dress.DressSome(work.tree, 0.03, random);
    if (!strict) mutator.Start();
    launch(pick(3));
    form.DropPaths({chance(0.7) ? work.tree : mutator.SomeFolder()});
    if (!Settle(form, starts)) {
      log.Fault("batch " + std::to_string(batch) + ": the window did not become idle" + Stalled(form, starts));
      hung = true;
      break;
    }
    if (chance(0.5)) form.ListView1ColumnClick(pick(5));
    QAbstractItemModel* model = form.ListView1->model();
    if (chance(0.7)) {
      if (chance(0.6)) {
        form.Checkdublicate1Click();
      } else {
        const int rule = pick(4);
        ++keep_rules[rule];
        switch (rule) {
          case 0:
            if (model->rowCount() > 0) {
              form.ListView1->selectionModel()->setCurrentIndex(
                  model->index(pick(model->rowCount()), 0),
                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            form.KeepInFolder1Click();
            break;
          case 1: form.KeepOldest1Click(); break;
          case 2: form.KeepNewest1Click(); break;
          default: form.KeepShortest1Click(); break;
        }
      }
    }
    if (chance(0.1)) form.Invert1Click();
    for (int n = pick(4); n > 0 && model->rowCount() > 0; --n) {
      model->setData(model->index(pick(model->rowCount()), 0), Qt::Checked, Qt::CheckStateRole);
    }
    if (chance(0.2) && model->rowCount() > 0) {
      form.ListView1->selectionModel()->select(model->index(pick(model->rowCount()), 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
      form.Checkselected1Click();
    }
    if (chance(0.15)) form.OnlyDupClick();
    if (!Settle(form, starts)) {
      log.Fault("batch " + std::to_string(batch) + ": the window did not become idle after the checks" +
                Stalled(form, starts));
      hung = true;
      break;
    }
    TrashExpectation expected = ExpectTrash(ShownRows(form), options.kind);
    confirmed = false;
    note.clear();
    if (strict) {
      asking = expected;
    }
    // Some file batches with the tree still replace the checked copies by links instead of deleting.
    linking = !folders && strict && chance(0.35);
    links = {};
    if (linking) {
      links = ExpectLinks(ShownRows(form), mutator);
      ++link_runs;
      before_command = work.Record();
      recorded = true;
      kit::bytetwin::ReplaceWithLinks1Click(form);
    } else if (chance(0.6)) {
      if (!strict && chance(0.3)) {
        launch(1);  // the delete waits for the second start's batch
        AwaitBusy(form);
      }
      form.Delete1Click();
    }
    const bool settled = Settle(form, starts);
    mutator.Stop();
    if (!settled || !Settle(form, starts)) {
      log.Fault("batch " + std::to_string(batch) + ": the window did not become idle after the delete" +
                Stalled(form, starts));
      hung = true;
      break;
    }
    starts.Join();  // all done: their stacks go now, not at the end
    if (recorded) {
      const std::string command = linking ? "the replacement by links" : "Delete";
      swaps.Check(command, log);
      const DiskRecord after = work.Record();
      CheckFactsKept(command, before_command, after, linking ? NewPaths{} : TrashedFrom(work.Trash()), log);
      CheckNothingLost(command, before_command, after, log);
    }
    question_changes.Undo();
    expected.confirmed = confirmed;
    if (linking) {
      CheckLinks(links, ShownRows(form), swaps, log);
      links_separated += SeparateLinks(work.tree);
    }
    if (strict) CheckNoLastCopyUntold(work.Trash(), expected, note, log);
    CheckTrash(work.Trash(), work.tree, expected, log);
    if (!notices.empty()) log.Fault("a notice without an undo: " + notices.front());
    notices.clear();
    // An undo of some deletes that moved something, with the places of some entries taken first.
    // Rows a second start listed after the delete may stand for what the undo refills (until
    // the list is cleared, as they stay listed).
    if (chance(0.4)) {
      UndoExpectation went = RecordTrash(work.Trash());
      if (!went.went.empty()) {
        ++undos;
        if (chance(0.5)) places_taken += TakePlaces(went, random, 4);
        std::map<std::string, int> listed;
        const kit::dup::RowStore& before = ShownRows(form);
        for (const kit::dup::Row& row : before.rows) ++listed[before.RowPath(row)];
        for (const UndoExpectation::Went& entry : went.went) {
          const std::string& original = entry.entry.original;
          const std::string owner = folders ? original.substr(0, original.rfind('/')) : original;
          if (const auto count = listed.find(owner); count != listed.end())
            refilled[owner] = std::max(refilled[owner], count->second);
        }
        // Some folders the entries left are swapped for links before the undo.
        if (chance(0.6)) {
          for (int n = 1 + pick(2); n > 0; --n) {
            const std::string& original = went.went[pick(static_cast<int>(went.went.size()))].entry.original;
            swaps.Swap(original.substr(0, original.rfind('/')),
                       chance(0.5) ? FolderSwaps::Target::kDecoy : FolderSwaps::Target::kMoved);
          }
          undo_swapped += swaps.Any();
        }
        const DiskRecord before_undo = work.Record();
        form.Undo1Click();
        if (!Settle(form, starts)) {
          log.Fault("batch " + std::to_string(batch) + ": the window did not become idle after the undo" +
                    Stalled(form, starts));
          hung = true;
          break;
        }
        swaps.Check("Undo", log);
        const DiskRecord after_undo = work.Record();
        NewPaths restored;
        for (const UndoExpectation::Went& entry : went.went) restored.moved[entry.entry.original] = entry.entry.moved;
        CheckFactsKept("Undo", before_undo, after_undo, restored, log);
        CheckNothingLost("Undo", before_undo, after_undo, log);
        struct stat st;
        for (const UndoExpectation::Went& entry : went.went) {
          if (swaps.Swapped(entry.entry.original) && ::lstat(entry.entry.moved.c_str(), &st) != 0)
            log.Fault("Undo took an entry out of the trash though its folder was swapped for a link: " +
                      entry.entry.original);
        }
        swaps.Restore();
        // The notice of what stayed is posted to the window once the work has ended: on a
        // busy machine it may come a little after the window is idle.
        const bool any_stayed = std::any_of(
            went.went.begin(), went.went.end(),
            [&](const UndoExpectation::Went& entry) { return ::lstat(entry.entry.moved.c_str(), &st) == 0; });
        QElapsedTimer waited;
        waited.start();
        while (any_stayed && notices.empty() && waited.elapsed() < 5000)
          QApplication::processEvents(QEventLoop::AllEvents, 5);
        CheckUndo(went, notices, log);
        notices.clear();
      }
    }
    rows_seen += ShownRows(form).size();
    CheckRows(ShownRows(form), options.kind, mutator, log, refilled);
    EmptyTrash(work.Trash());
    if (Snapshot(work.outside) != outside_before) log.Fault("the folder beside the tree changed");
    if (TopLevel(work.root) != top_before) log.Fault("the work folder's entries changed: " + TopLevel(work.root));

    // Memory is compared with the list empty, so that the tree's size does not count.
    if (++since_clear >= 3 || chance(0.7)) {
      form.Clear1Click();
      mutator.ForgetTouched();
      refilled.clear();
      since_clear = 0;
      const uint64_t rss = ResidentKiB();
      heap_final = HeapInUseKiB();
      if (batch <= warm_up) {
        rss_warm = rss;
        heap_warm = heap_final;
      } else {
        rss_after_warm_up = std::max(rss_after_warm_up, rss);
      }
      rss_final = rss;
    }
    rss_peak = std::max(rss_peak, ResidentKiB());
    for (size_t i = faults_before; i < log.faults.size(); ++i) {
      std::printf("batch %d: FAULT %s\n", batch, log.faults[i].c_str());
    }
    if (batch % 25 == 0) {
      std::printf("batch %d: %lld s, rss %llu KiB, heap in use %llu KiB\n", batch,
                  static_cast<long long>(clock.elapsed() / 1000), static_cast<unsigned long long>(ResidentKiB()),
                  static_cast<unsigned long long>(HeapInUseKiB()));
      std::fflush(stdout);
    }
  }
  const int batches_run = std::min(batch, options.batches);
  if (!hung) starts.Join();  // a stalled window leaves its second starts waiting for ever
  mutator.Stop();
  UnbindSeams();

  const double growth_mib =
      rss_after_warm_up > rss_warm ? static_cast<double>(rss_after_warm_up - rss_warm) / 1024 : 0.0;
  const bool memory_held = growth_mib <= options.rss_bound_mib;
  if (!memory_held) log.Fault("resident memory grew by " + std::to_string(growth_mib) + " MiB after the warm-up");

  std::printf("\n%s finder: %d batches in %lld s (seed %u, about %zu files)\n", folders ? "folder" : "file",
              batches_run, static_cast<long long>(clock.elapsed() / 1000), options.seed, options.files);
  std::printf("faults injected:\n");
  for (int f = 0; f < kFaultKinds; ++f) {
    std::printf("  %-16s %8llu\n", FaultName(static_cast<Fault>(f)),
                static_cast<unsigned long long>(mutator.Counts()[f]));
  }
  for (int s = 0; s < kSessionEnds; ++s) {
    std::printf("  second start, %-24s %5llu\n", SessionEndName(static_cast<SessionEnd>(s)),
                static_cast<unsigned long long>(sessions[s]));
  }
  std::printf("deletes: %llu confirmed, %llu declined; %llu entries trashed, %llu moves failed\n",
              static_cast<unsigned long long>(deletes_confirmed), static_cast<unsigned long long>(deletes_declined),
              static_cast<unsigned long long>(log.trashed), static_cast<unsigned long long>(trash_failures));
  std::printf("checks chosen by a keep rule:");
  for (size_t r = 0; r < keep_rules.size(); ++r) {
    std::printf("%s %s %llu", r ? "," : "", kKeepRuleNames[r], static_cast<unsigned long long>(keep_rules[r]));
  }
  std::printf("\nundos: %llu, %llu places taken before them; %llu entries came back, %llu stayed in the trash\n",
              static_cast<unsigned long long>(undos), static_cast<unsigned long long>(places_taken),
              static_cast<unsigned long long>(log.undo_restored), static_cast<unsigned long long>(log.undo_stayed));
  if (!folders) {
    std::printf(
        "replacements by links: %llu, %llu hard-link questions (answered yes), %llu messages; %llu checked files "
        "looked at after them: %llu became hard links, %llu hold a kept copy's bytes; %llu links separated again\n",
        static_cast<unsigned long long>(link_runs), static_cast<unsigned long long>(link_questions),
        static_cast<unsigned long long>(link_messages), static_cast<unsigned long long>(log.links_checked),
        static_cast<unsigned long long>(log.links_hard), static_cast<unsigned long long>(log.links_shared),
        static_cast<unsigned long long>(links_separated));
  }
  std::printf("owners, modes, attributes: %llu entries dressed (%s), %llu ACLs set\n",
              static_cast<unsigned long long>(dressed),
              dress.OwnersMixed() ? "owners mixed" : "not root: owners left as they are",
              static_cast<unsigned long long>(dress.AclsSet()));
  std::printf(
      "folders swapped for links after the question: %llu deletes, %llu undos%s; %llu to a decoy, %llu to the "
      "folder moved out of the tree\n",
      static_cast<unsigned long long>(delete_swapped), static_cast<unsigned long long>(undo_swapped),
      folders ? "" : (", " + std::to_string(link_swapped) + " replacements by links").c_str(),
      static_cast<unsigned long long>(swaps.Count(FolderSwaps::Target::kDecoy)),
      static_cast<unsigned long long>(swaps.Count(FolderSwaps::Target::kMoved)));
  std::printf("errors shown:\n");
  for (const auto& [message, count] : errors_shown) std::printf("  %5d  %s\n", count, message.c_str());
  std::printf("checks:\n");
  std::printf(
      "  rows seen %llu: %llu matched the disk, %llu changed by the mutator since their scan, %llu refilled by an "
      "undo since their scan\n",
      static_cast<unsigned long long>(rows_seen), static_cast<unsigned long long>(log.rows_matched),
      static_cast<unsigned long long>(log.rows_explained), static_cast<unsigned long long>(log.rows_refilled));
  std::printf("  trashed entries that were checked: %llu of %llu\n", static_cast<unsigned long long>(log.trash_checked),
              static_cast<unsigned long long>(log.trashed));
  std::printf("  trashed entries of rows with partners matched against the copies meant to stay: %llu\n",
              static_cast<unsigned long long>(log.last_copies_checked));
  std::printf("  second starts that failed to connect or were not acknowledged: %d\n", starts.Failures());
  std::printf(
      "  resident memory: %.1f MiB after warm-up (%d batches), %.1f MiB peak, %.1f MiB final; "
      "growth after warm-up %.1f MiB (bound %.1f): %s\n",
      rss_warm / 1024.0, warm_up, rss_peak / 1024.0, rss_final / 1024.0, growth_mib, options.rss_bound_mib,
      memory_held ? "held" : "FAILED");
  if (heap_final > 0) {  // AddressSanitizer's allocator does not report it
    std::printf("  heap in use with the list empty: %.1f MiB after warm-up, %.1f MiB final\n", heap_warm / 1024.0,
                heap_final / 1024.0);
  }
  if (starts.Failures() > 0) log.Fault("second starts failed");
  std::printf("%s: %zu faults\n", log.faults.empty() ? "HELD" : "FAILED", log.faults.size());

  if (hung) {
    std::printf("the tree is kept in %s\n", work.root.c_str());
    std::fflush(stdout);
    std::_Exit(1);
  }
  if (!options.keep) {
    std::error_code error;
    for (const auto& entry :
         fs::recursive_directory_iterator(work.root, fs::directory_options::skip_permission_denied, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(work.root, error);
  }
  return log.faults.empty() ? 0 : 1;
}
