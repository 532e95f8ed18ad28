#pragma once
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QLocalSocket;

namespace kit {

// The numbered messages a second start sends to the running window.
inline constexpr uint32_t kScanPathMessage = 1034;
inline constexpr uint32_t kBeginBatchMessage = 1035;
inline constexpr uint32_t kFinishBatchMessage = 1036;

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
  // to the copy that listens next, which may be this one.
  bool HandOffOrListen(const QString& socket_path, const std::vector<HandOffMessage>& messages);

 private:
  void TakeNextSession();
  void ReadMessages();
  void EndSession();

  QLocalServer server_;
  std::deque<QLocalSocket*> waiting_;
  QLocalSocket* session_ = nullptr;
  QByteArray buffer_;
  bool handling_ = false;
  std::shared_ptr<int> session_token_;
  MessageHandler on_message_;
  std::function<void()> on_session_end_;
};

// Sends `messages` over a connected socket, waiting for the acknowledgement of
// each before the next. False when the peer went away.
bool SendHandOffMessages(QLocalSocket& socket, const std::vector<HandOffMessage>& messages);

// Whether the other end of a local socket runs as this user.
bool PeerIsSameUser(qintptr socket_descriptor);

}  // namespace kit
