#pragma once
#include <xcb/xcb.h>

#include <chrono>
#include <string>
#include <vector>

namespace kit {

// Owns the CLIPBOARD selection of one X connection and serves one text from it, as
// UTF8_STRING, STRING, TEXT, text/plain and text/plain;charset=utf-8 (the bytes as they
// are), plus TARGETS and TIMESTAMP. Texts larger than one request are sent in INCR steps.
class SelectionServer {
 public:
  explicit SelectionServer(std::string text);
  ~SelectionServer();
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;

  // Connects to $DISPLAY and takes the selection; false when either fails.
  bool TakeOwnership();
  // Answers requests until another client owns the selection and the transfers already
  // begun have ended (or stalled), or the connection breaks.
  void Serve();

  int ConnectionFd() const { return xcb_get_file_descriptor(connection_); }
  // In the parent of a fork whose child serves: lets go of the connection without ending
  // it (a disconnect would shut the socket down for the child too).
  void LeaveToOwner();

 private:
  struct Transfer {  // one INCR transfer in progress
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    size_t sent;
    std::chrono::steady_clock::time_point last_step;
  };

  void Handle(const xcb_generic_event_t& event);
  void Answer(const xcb_selection_request_event_t& request);
  bool Convert(const xcb_selection_request_event_t& request, xcb_atom_t property);
  void Step(xcb_window_t window, xcb_atom_t property);
  void StopWatching(xcb_window_t window);  // once no transfer goes to it
  void DropStalledTransfers();
  int PollTimeoutMs() const;

  std::string text_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = XCB_NONE;
  xcb_timestamp_t owned_since_ = XCB_CURRENT_TIME;
  bool owner_ = false;
  size_t max_chunk_ = 0;
  std::vector<Transfer> transfers_;

  enum Atom { kClipboard, kUtf8String, kText, kTextPlain, kTextPlainUtf8, kTargets, kTimestamp, kIncr, kAtomCount };
  xcb_atom_t atoms_[kAtomCount] = {};
};

}  // namespace kit
