#pragma once
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hand_off_numbers.hpp"

class QLocalSocket;
class QTimer;

namespace kit {

// How long a second start waits for a word from the running window before it takes the window for
// frozen (stopped, or hung) and opens its own. A window busy with a long scan is not silent: while a
// sender waits, the window tells it every second that it is still at work.
constexpr std::chrono::milliseconds kHandOffAnswerLimit{4000};

struct HandOffMessage {
  uint32_t number = 0;
  QByteArray text;  // the path of a scan message, as given
};

// A message as the bytes sent for it: its number and the text's length, both 32-bit
// little-endian, then the text.
QByteArray EncodeHandOffMessage(const HandOffMessage& message);

enum class HandOffRead {
  kNeedMore,   // the first message has not fully arrived
  kMessage,    // the first message was taken off the front of the bytes
  kMalformed,  // no second start sends this: a text over 1 MiB, or a path holding a NUL byte
};

// Takes the first message of the bytes received so far off their front, when it is all there.
HandOffRead TakeHandOffMessage(QByteArray& received, HandOffMessage& message);

// The per-user socket of the window of `window_class` titled `caption`, in the
// user's runtime folder.
QString InstanceSocketPath(const QString& window_class, const QString& caption);

// The first copy listens, later copies hand over. Deciding is done under a
// per-name file lock, so two copies started at the same instant end as one
// listener and one sender; a socket left by a crashed copy is replaced.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // Called for each message on the UI thread; `done` sends the acknowledgement
  // and may be called later, once the message has been handled.
  using MessageHandler = std::function<void(const HandOffMessage&, std::function<void()> done)>;

  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  void SetMessageHandler(MessageHandler handler) { on_message_ = std::move(handler); }
  // Called when a sender goes away (after its last message or in the middle).
  void SetSessionEndHandler(std::function<void()> handler) { on_session_end_ = std::move(handler); }

  // Either hands `messages` to a running copy (returns true: this copy is done)
  // or starts listening as the running copy (returns false). A running copy that goes
  // away before it has acknowledged every message counts as none: the messages go whole
  // to the copy that listens next, which may be this one. A running copy that says nothing
  // for kHandOffAnswerLimit is frozen: this copy says so on stderr and returns false
  // without listening (the name stays the frozen copy's).
  bool HandOffOrListen(const QString& socket_path, const std::vector<HandOffMessage>& messages);

 private:
  void TakeNextSession();
  void ReadMessages();
  void EndSession();
  void TellSendersToWait();

  QLocalServer server_;
  QTimer* still_working_;
  std::deque<QLocalSocket*> waiting_;
  QLocalSocket* session_ = nullptr;
  QByteArray buffer_;
  bool handling_ = false;
  std::shared_ptr<int> session_token_;
  MessageHandler on_message_;
  std::function<void()> on_session_end_;
};

enum class HandOffSent {
  kTaken,     // every message was acknowledged
  kGone,      // the peer went away first (or answered what no running copy sends)
  kNoAnswer,  // the peer said nothing for kHandOffAnswerLimit
};

// Sends `messages` over a connected socket, waiting for the acknowledgement of each
// before the next, as long as the peer keeps answering.
HandOffSent SendHandOffMessages(QLocalSocket& socket, const std::vector<HandOffMessage>& messages);

// Whether the other end of a local socket runs as this user.
bool PeerIsSameUser(qintptr socket_descriptor);

}  // namespace kit
