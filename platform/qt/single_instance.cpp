#include "platform/qt/single_instance.hpp"

#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include "platform/qt/instance_socket.hpp"

namespace kit {
namespace {

constexpr char kAcknowledgement = 1;
// Sent, between acknowledgements, to a sender whose message waits (behind a long scan, or behind
// another sender): the window is alive, the sender waits on.
constexpr char kStillWorking = 2;
constexpr std::chrono::milliseconds kStillWorkingEvery{1000};
static_assert(kStillWorkingEvery * 2 < kHandOffAnswerLimit);
constexpr qsizetype kHeader = 8;
constexpr uint32_t kMaxText = 1 << 20;
// Hand-offs tried before a copy gives up on the running windows and opens its own.
constexpr int kHandOffAttempts = 3;

}  // namespace

QByteArray EncodeHandOffMessage(const HandOffMessage& message) {
  QByteArray bytes(kHeader, '\0');
  qToLittleEndian<quint32>(message.number, bytes.data());
  qToLittleEndian<quint32>(static_cast<quint32>(message.text.size()), bytes.data() + 4);
  return bytes + message.text;
}

HandOffRead TakeHandOffMessage(QByteArray& received, HandOffMessage& message) {
  if (received.size() < kHeader) return HandOffRead::kNeedMore;
  const uint32_t length = qFromLittleEndian<quint32>(received.constData() + 4);
  if (length > kMaxText) return HandOffRead::kMalformed;
  if (received.size() < kHeader + static_cast<qsizetype>(length)) return HandOffRead::kNeedMore;
  const uint32_t number = qFromLittleEndian<quint32>(received.constData());
  QByteArray text = received.mid(kHeader, length);
  // The path goes to the system as a C string, which would end at the NUL: another path than the one sent.
  if (number == kScanPathMessage && text.contains('\0')) return HandOffRead::kMalformed;
  received.remove(0, kHeader + length);
  message.number = number;
  message.text = std::move(text);
  return HandOffRead::kMessage;
}

HandOffSent SendHandOffMessages(QLocalSocket& socket, const std::vector<HandOffMessage>& messages) {
  const int limit = static_cast<int>(kHandOffAnswerLimit.count());
  // A wait that ended with the socket still connected ended by the limit.
  auto silent = [&socket] {
    return socket.state() == QLocalSocket::ConnectedState ? HandOffSent::kNoAnswer : HandOffSent::kGone;
  };
  for (const HandOffMessage& message : messages) {
    socket.write(EncodeHandOffMessage(message));
    while (socket.bytesToWrite() > 0) {
      if (!socket.waitForBytesWritten(limit) && socket.bytesToWrite() > 0) return silent();
    }
    // Like a synchronous send: wait as long as the running window takes, while it answers.
    for (char answer = 0; answer != kAcknowledgement;) {
      while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(limit)) return silent();
      }
      if (socket.read(&answer, 1) != 1 || (answer != kAcknowledgement && answer != kStillWorking)) {
        return HandOffSent::kGone;
      }
    }
  }
  return HandOffSent::kTaken;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), still_working_(new QTimer(this)) {
  still_working_->setInterval(kStillWorkingEvery);
  connect(still_working_, &QTimer::timeout, this, &InstanceServer::TellSendersToWait);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      if (!PeerIsSameUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      waiting_.push_back(socket);
    }
    if (!session_) TakeNextSession();
    if (session_ || !waiting_.empty()) still_working_->start();
  });
}

void InstanceServer::TellSendersToWait() {
  if (!session_ && waiting_.empty()) {
    still_working_->stop();
    return;
  }
  // The sender in session waits only while its message is being handled; between messages it writes.
  for (QLocalSocket* socket : waiting_) {
    if (socket->state() == QLocalSocket::ConnectedState) socket->write(&kStillWorking, 1);
  }
  if (session_ && handling_ && session_->state() == QLocalSocket::ConnectedState) {
    session_->write(&kStillWorking, 1);
  }
}

InstanceServer::~InstanceServer() {
  session_token_.reset();
  server_.close();
}

bool InstanceServer::HandOffOrListen(const QString& socket_path, const std::vector<HandOffMessage>& messages) {
  // A running window that goes away in the middle of a hand-off (closed, or crashed) takes what it was
  // handed with it: the whole hand-off goes again, to the copy that listens by then, or this copy
  // becomes the window itself and scans the paths.
  for (int attempt = 0; attempt < kHandOffAttempts; ++attempt) {
    QLocalSocket socket;
    {
      InstanceNameLock lock(socket_path + QStringLiteral(".lock"));
      socket.connectToServer(socket_path);
      if (!socket.waitForConnected(3000) || !PeerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        // Nobody answers: whatever is left there is a crashed copy's socket.
        QLocalServer::removeServer(socket_path);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (server_.listen(socket_path)) return false;
        qWarning("Cannot listen on %s: %s", qPrintable(socket_path), qPrintable(server_.errorString()));
        return false;
      }
    }
    switch (SendHandOffMessages(socket, messages)) {
      case HandOffSent::kTaken: socket.disconnectFromServer(); return true;
      case HandOffSent::kGone: break;
      case HandOffSent::kNoAnswer:
        // A frozen window (stopped, or hung) may never answer; asking again would only wait again.
        socket.abort();
        qWarning("%s", qPrintable(QStringLiteral("Запущенное окно не отвечает %1 с (%2): открывается своё окно.")
                                      .arg(kHandOffAnswerLimit.count() / 1000)
                                      .arg(socket_path)));
        return false;
    }
    socket.abort();
  }
  qWarning("%s",
           qPrintable(QStringLiteral("Запущенное окно не приняло пути (%1): открывается своё окно.").arg(socket_path)));
  return false;
}

void InstanceServer::TakeNextSession() {
  while (!session_ && !waiting_.empty()) {
    QLocalSocket* next = waiting_.front();
    waiting_.pop_front();
    if (next->state() != QLocalSocket::ConnectedState && next->bytesAvailable() == 0) {
      next->deleteLater();
      continue;
    }
    session_ = next;
    buffer_.clear();
    session_token_ = std::make_shared<int>(0);
    connect(session_, &QLocalSocket::readyRead, this, &InstanceServer::ReadMessages);
    connect(session_, &QLocalSocket::disconnected, this, [this] {
      if (!handling_) EndSession();
    });
    ReadMessages();
  }
}

void InstanceServer::ReadMessages() {
  if (!session_ || handling_) return;
  buffer_ += session_->readAll();
  HandOffMessage message;
  switch (TakeHandOffMessage(buffer_, message)) {
    case HandOffRead::kNeedMore:
      if (buffer_.size() < kHeader && session_->state() != QLocalSocket::ConnectedState) EndSession();
      return;
    case HandOffRead::kMalformed:
      session_->abort();
      EndSession();
      return;
    case HandOffRead::kMessage: break;
  }
  handling_ = true;
  std::weak_ptr<int> token = session_token_;
  auto done = [this, token] {
    if (token.expired()) return;
    handling_ = false;
    if (session_->state() == QLocalSocket::ConnectedState) {
      session_->write(&kAcknowledgement, 1);
      session_->flush();
      ReadMessages();
    } else {
      EndSession();
    }
  };
  if (on_message_) {
    on_message_(message, done);
  } else {
    done();
  }
}

void InstanceServer::EndSession() {
  if (!session_) return;
  session_->disconnect(this);
  session_->deleteLater();
  session_ = nullptr;
  session_token_.reset();
  handling_ = false;
  if (on_session_end_) on_session_end_();
  TakeNextSession();
}

}  // namespace kit
