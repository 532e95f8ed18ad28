#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

#include <QUrl>
#include <memory>

#include "platform/qt/instance_socket.hpp"
#include "platform/qt/single_instance.hpp"

// Qt's local socket on Windows is a named pipe, in one namespace for the whole
// machine: the name carries the user's SID and the session, and the server lets
// only its own user connect (QLocalServer::UserAccessOption).
namespace kit {
namespace {

// The SID of the user a process runs as, as text ("S-1-5-21-..."); empty when unknown.
QString UserOfProcess(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  const std::unique_ptr<void, decltype(&CloseHandle)> token_owner(token, &CloseHandle);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  const auto buffer = std::make_unique<unsigned char[]>(size);
  if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) return {};
  const QString sid = QString::fromWCharArray(text);
  LocalFree(text);
  return sid;
}

QString ThisUser() {
  static const QString user = UserOfProcess(GetCurrentProcess());
  return user;
}

}  // namespace

// A mutex in the session's own namespace, taken over from a copy that ended holding it.
InstanceNameLock::InstanceNameLock(const QString& path) {
  const QString name = QStringLiteral("Local\\") + path;
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
  if (mutex == nullptr) return;
  const DWORD got = WaitForSingleObject(mutex, INFINITE);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
}

InstanceNameLock::~InstanceNameLock() {
  if (handle_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

QString InstanceSocketPath(const QString& window_class, const QString& caption) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  const QString name = QString::fromLatin1(QUrl::toPercentEncoding(window_class + QLatin1Char('-') + caption));
  return QStringLiteral("kit-%1-%2-%3").arg(ThisUser()).arg(session).arg(name);
}

// The descriptor is the pipe's handle: the process at its other end must run as this user.
bool PeerIsSameUser(qintptr socket_descriptor) {
  const HANDLE pipe = reinterpret_cast<HANDLE>(socket_descriptor);
  ULONG peer_id = 0;
  if (!GetNamedPipeClientProcessId(pipe, &peer_id) || peer_id == GetCurrentProcessId()) {
    if (!GetNamedPipeServerProcessId(pipe, &peer_id)) return false;
  }
  const HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer_id);
  if (peer == nullptr) return false;
  const QString user = UserOfProcess(peer);
  CloseHandle(peer);
  return !user.isEmpty() && user == ThisUser();
}

}  // namespace kit
