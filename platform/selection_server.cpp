/*
 * Serves one text as the X CLIPBOARD selection over an xcb connection. TakeOwnership connects,
 * interns the atoms, creates a hidden window, gets a server timestamp and claims the selection.
 * Serve then loops over events, and Handle passes them to Answer, Convert and Step until ownership
 * is lost and no INCR transfer is left. A text that fits one request goes out in a single property
 * change. A larger one is announced as INCR and sent in max_chunk_ steps as the requestor deletes
 * the property, with transfers_ holding each transfer's progress and dropping it once it stalls
 * for kStallLimit.
 */
#include "platform/selection_server.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

// A pasting program that stops fetching the steps of a large text is given up on after this.
constexpr auto kStallLimit = std::chrono::seconds(10);

// Bytes of a ChangeProperty request before its data.
constexpr size_t kChangePropertyHeader = 24;

// The order must match the Atom enum, because atoms_[i] is filled from kAtomNames[i]; the
// static_assert in TakeOwnership checks only the count.
constexpr const char* kAtomNames[] = {"CLIPBOARD", "UTF8_STRING", "TEXT", "text/plain", "text/plain;charset=utf-8",
                                      "TARGETS",   "TIMESTAMP",   "INCR"};

}  // namespace

SelectionServer::SelectionServer(std::string text) : text_(std::move(text)) {}

SelectionServer::~SelectionServer() {
  // LeaveToOwner nulls the pointer, so a parent that handed the connection on never disconnects it
  // here.
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

void SelectionServer::LeaveToOwner() {
  // Closes only this process's copy of the descriptor, so the socket stays open for the forked
  // child.
  close(xcb_get_file_descriptor(connection_));
  // The rest of it goes with this process, which ends soon; kept where a leak checker sees
  // that it is meant.
  [[maybe_unused]] static xcb_connection_t* volatile left_to_owner;
  left_to_owner = connection_;
  // Null keeps the destructor from calling xcb_disconnect.
  connection_ = nullptr;
}

bool SelectionServer::TakeOwnership() {
  static_assert(std::size(kAtomNames) == kAtomCount);
  int screen_number = 0;
  // With a null display name, xcb reads $DISPLAY and puts the screen it names in screen_number.
  connection_ = xcb_connect(nullptr, &screen_number);
  // xcb_connect returns an object even when it fails, so the error flag is the test; the
  // destructor still frees it.
  if (xcb_connection_has_error(connection_)) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  // A screen number past the end of the list leaves rem at 0. maximum_request_length counts 4-byte
  // units, so 65535 gives 262140 bytes and a step of 262116 after the 24-byte header.
  if (screens.rem == 0) return false;
  // Steps stay within the core request limit, so BIG-REQUESTS is never needed.
  max_chunk_ = size_t{setup->maximum_request_length} * 4 - kChangePropertyHeader;

  // All intern requests, the window and the empty append are sent before any reply is awaited, so
  // their round trips overlap.
  xcb_intern_atom_cookie_t cookies[kAtomCount];
  for (int i = 0; i < kAtomCount; ++i) {
    cookies[i] = xcb_intern_atom(connection_, 0, std::strlen(kAtomNames[i]), kAtomNames[i]);
  }
  window_ = xcb_generate_id(connection_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // An input-only 1x1 child of the root that selects only PropertyChange, so the append below
  // reports back on it.
  xcb_create_window(connection_, 0, window_, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  // Claiming at CurrentTime could override a later owner; an empty append to our own
  // window changes nothing and brings the server's time in its PropertyNotify.
  xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);

  // Replies are read in request order; an error reply comes back null and fails ownership.
  for (int i = 0; i < kAtomCount; ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
    if (reply == nullptr) return false;
    atoms_[i] = reply->atom;
    std::free(reply);
  }
  // owned_since_ keeps its initial XCB_CURRENT_TIME until a PropertyNotify for our window supplies
  // the server's time.
  while (owned_since_ == XCB_CURRENT_TIME) {
    xcb_generic_event_t* event = xcb_wait_for_event(connection_);
    if (event == nullptr) return false;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
    // A response_type of 0 is an X error; the event is freed first, then ownership fails.
    const bool failed = event->response_type == 0;
    // The 0x7f mask clears the bit that marks events delivered by SendEvent.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify.window == window_) owned_since_ = notify.time;
    std::free(event);
    if (failed) return false;
  }

  // SetSelectionOwner has no reply and loses quietly to an owner with a later time, so
  // GetSelectionOwner confirms the claim.
  xcb_set_selection_owner(connection_, window_, atoms_[kClipboard], owned_since_);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atoms_[kClipboard]), nullptr);
  // owner_ is also what keeps Serve looping.
  owner_ = owner != nullptr && owner->owner == window_;
  std::free(owner);
  return owner_;
}

void SelectionServer::Serve() {
  const int fd = xcb_get_file_descriptor(connection_);
  // A transfer begun before a SelectionClear still runs to its end.
  while (owner_ || !transfers_.empty()) {
    // Without a flush, the replies and steps written by Handle would stay in xcb's buffer while
    // the loop waits.
    xcb_flush(connection_);
    // Events already queued are handled before any wait.
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      Handle(*event);
      std::free(event);
      continue;
    }
    if (xcb_connection_has_error(connection_)) return;
    // poll wakes on input or when the oldest transfer reaches its stall limit; its result is not
    // needed, since the loop polls xcb again either way.
    DropStalledTransfers();
    pollfd readable{fd, POLLIN, 0};
    poll(&readable, 1, PollTimeoutMs());
  }
  // Sends the last SelectionNotify or step before returning.
  xcb_flush(connection_);
}

void SelectionServer::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7f) {
    case XCB_SELECTION_REQUEST: Answer(reinterpret_cast<const xcb_selection_request_event_t&>(event)); break;
    case XCB_SELECTION_CLEAR:
      // Losing CLIPBOARD ends ownership only; transfers in progress go on.
      if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == atoms_[kClipboard]) owner_ = false;
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      // Only a deletion asks for the next step; the NewValue notices our own writes cause are
      // ignored.
      if (notify.state == XCB_PROPERTY_DELETE) Step(notify.window, notify.atom);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // A destroyed requestor window ends its transfers; no event mask is left to clear on it.
      std::erase_if(transfers_, [&](const Transfer& t) {
        return t.requestor == reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
      });
      break;
    default:  // errors too: a requestor that vanished mid-transfer stalls and is dropped
      break;
  }
}

void SelectionServer::Answer(const xcb_selection_request_event_t& request) {
  // Requestors that predate the property field name none; the target then stands in.
  const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
  // Convert runs only while we own CLIPBOARD; otherwise the reply carries property NONE, which
  // refuses the request.
  const bool converted = owner_ && request.selection == atoms_[kClipboard] && Convert(request, property);

  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  // The request's own time is echoed back.
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = converted ? property : XCB_NONE;
  char event[32] = {};  // SendEvent always carries 32 bytes
  static_assert(sizeof notify <= sizeof event);
  std::memcpy(event, &notify, sizeof notify);
  // An empty event mask delivers the event to the client that created the requestor window.
  xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
}

bool SelectionServer::Convert(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  const xcb_atom_t target = request.target;
  const xcb_window_t requestor = request.requestor;
  // Seven targets, sent as 32-bit atoms.
  if (target == atoms_[kTargets]) {
    const xcb_atom_t targets[] = {atoms_[kTargets],   atoms_[kTimestamp], atoms_[kUtf8String],   XCB_ATOM_STRING,
                                  atoms_[kTextPlain], atoms_[kText],      atoms_[kTextPlainUtf8]};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32, std::size(targets),
                        targets);
    return true;
  }
  if (target == atoms_[kTimestamp]) {
    // The timestamp is the one the selection was claimed with.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &owned_since_);
    return true;
  }
  // The bytes go out as they are under every text target; TEXT leaves the type to us.
  xcb_atom_t type = target;
  // TEXT is answered with type UTF8_STRING; the other text targets keep their own atom as the
  // type.
  if (target == atoms_[kText]) {
    type = atoms_[kUtf8String];
  } else if (target != atoms_[kUtf8String] && target != XCB_ATOM_STRING && target != atoms_[kTextPlain] &&
             target != atoms_[kTextPlainUtf8]) {
    return false;
  }
  // With a 262116-byte step, a text of 262116 bytes goes in one write, while one of 262117 bytes
  // uses INCR.
  if (text_.size() <= max_chunk_) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, text_.size(), text_.data());
    return true;
  }

  // INCR: announce the size, then write one step each time the requestor deletes the property.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // PropertyChange reveals the requestor's deletions and StructureNotify its destruction. This
  // replaces any event mask this client had on that window.
  xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
  // A size above 32 bits is clamped, so the announced size is then only a lower bound.
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(text_.size(), UINT32_MAX));
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_[kIncr], 32, 1, &size);
  // A repeated request for the same window and property restarts from byte 0 instead of running
  // two transfers.
  std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
  // last_step starts now, so the stall clock runs even before the first step.
  transfers_.push_back({requestor, property, type, 0, Clock::now()});
  return true;
}

void SelectionServer::Step(xcb_window_t window, xcb_atom_t property) {
  const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == window && t.property == property;
  });
  // Deletions of properties that carry no transfer are ignored.
  if (transfer == transfers_.end()) return;
  // The step after the last one is empty and ends the transfer.
  const size_t length = std::min(max_chunk_, text_.size() - transfer->sent);
  // With 600000 bytes and 262116-byte steps, the writes are 262116, 262116 and 75768 bytes, then
  // 0.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, transfer->type, 8, length,
                      text_.data() + transfer->sent);
  transfer->sent += length;
  transfer->last_step = Clock::now();
  if (length == 0) {
    transfers_.erase(transfer);
    // The window's mask is cleared only when no other transfer still goes to it.
    StopWatching(window);
  }
}

void SelectionServer::StopWatching(xcb_window_t window) {
  // Another transfer to the same window under a different property keeps the events selected.
  if (std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == window; })) {
    return;
  }
  const uint32_t no_events = 0;
  // An empty mask removes this client's selection of events on the window.
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &no_events);
}

void SelectionServer::DropStalledTransfers() {
  const auto now = Clock::now();
  // Walks backwards, so an erase never shifts an element still to be visited.
  for (size_t i = transfers_.size(); i-- > 0;) {
    // Stalling counts from the last step, or from the announcement when no step has gone yet.
    if (now - transfers_[i].last_step < kStallLimit) continue;
    const xcb_window_t window = transfers_[i].requestor;
    transfers_.erase(transfers_.begin() + i);
    StopWatching(window);
  }
}

int SelectionServer::PollTimeoutMs() const {
  // -1 makes poll wait without a limit.
  if (transfers_.empty()) return -1;
  auto oldest = transfers_.front().last_step;
  // The earliest last_step is the first to reach the limit.
  for (const Transfer& t : transfers_) oldest = std::min(oldest, t.last_step);
  // Rounding up keeps poll from waking just before the limit and spinning: 0.4 ms left becomes 1
  // ms.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(oldest + kStallLimit - Clock::now());
  // An overdue transfer gives 0, so poll returns at once and the next pass drops it.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace kit
