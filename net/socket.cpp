// POSIX sockets behind the host socket object. Every send passes MSG_NOSIGNAL, so a peer that
// has gone away gives -1 rather than killing the process.
#include "net/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxHostLength = 1023;  // longer host texts mean "any address"

bool IsReservedInvalidName(const std::string& name) {
  // RFC 6761: names in the "invalid" domain are never looked up.
  static constexpr char kSuffix[] = ".invalid";
  // The comparison runs on a lowered copy that changes only ASCII capitals, so "Host.INVALID"
  // matches. Trailing dots are then stripped, so "host.invalid." matches too.
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  while (!lower.empty() && lower.back() == '.') lower.pop_back();
  // n is the suffix length without its terminating zero, 8 here. The size test needs at least one
  // character before the dot: "a.invalid" (9 characters) matches, while ".invalid" alone has size
  // 8 and does not.
  const size_t n = sizeof kSuffix - 1;
  return lower == "invalid" ||
         (lower.size() > n && lower.compare(lower.size() - n, n, kSuffix) == 0);
}

// Retries a call that a signal interrupted.
template <class Call>
auto Retry(Call call) {
  // r takes the call's own return type (int for connect, ssize_t for sendto), so the result comes
  // back unconverted. Only a negative result with EINTR repeats; any other failure returns at
  // once, leaving errno to the caller.
  decltype(call()) r;
  do r = call();
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

void kx_socket_SetAddress(sockaddr_in& addr, const String& host, int port) {
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  // A port outside 0..65535 wraps in the cast: 65616 becomes 80.
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (host.Length() == 0 || host.Length() > kMaxHostLength) return;
  // The name cut to 8-bit characters; a zero unit would end it early, so it fails instead.
  const std::string name = host.ToCString();
  if (name.find('\0') != std::string::npos || IsReservedInvalidName(name)) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The hints ask for IPv4 stream results only, so ai_addr points at a sockaddr_in and the cast
  // below holds. Only the first result is taken.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return;
  addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
}

// [SECTION] KXSocket

KXSocket::KXSocket(int handle, int protocol) : proto(protocol) {
  // A negative handle leaves the object as a default one: closed, users_ 0. An open handle starts
  // with the single count that Close gives back.
  if (handle >= 0) {
    sock.store(handle);
    users_.store(1);
  }
}

KXSocket::~KXSocket() {
  // Nothing can be using the handle: every worker call holds its socket reachable.
  const int fd = sock.load();
  if (fd >= 0) ::close(fd);
  // closing_ holds a handle from Close whose last Unuse has not run; closing it here keeps it from
  // being lost.
  const int pending = closing_.load();
  if (pending >= 0) ::close(pending);
}

bool KXSocket::Open(int protocol) {
  // One users_ counter serves any handle, so opening while an old handle still waits for release
  // would tie that release to the new handle's Close.
  if (sock.load() >= 0 || closing_.load() >= 0 || protocol <= 0) return false;
  int fd = -1;
  if (protocol == kStream || protocol == kServer) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd >= 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
  } else if (protocol == kDatagram) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  } else {
    return false;
  }
  if (fd < 0) return false;
  proto = protocol;
  // The count is raised before the handle is published, so a Use on another thread that sees the
  // handle can never take users_ to 0. The release store pairs with the acquire load in Use.
  users_.fetch_add(1);
  sock.store(fd, std::memory_order_release);
  return true;
}

void KXSocket::Close() {
  // Only the first of several Close calls gets the handle; later ones return at once.
  const int fd = sock.exchange(-1);
  if (fd < 0) return;
  // closing_ is set before the count drops, so whichever caller ends the last use, this one or a
  // worker still inside a call, finds the handle to close.
  closing_.store(fd);
  // shutdown, unlike close, wakes a call blocked on the handle in another thread.
  ::shutdown(fd, SHUT_RDWR);
  Unuse();
}

int KXSocket::Use() {
  // Counting before loading means a Close between the two steps cannot release the handle
  // returned. On a closed socket the count is given back here, so the caller must not call Unuse.
  users_.fetch_add(1, std::memory_order_acquire);
  const int fd = sock.load(std::memory_order_acquire);
  if (fd < 0) Unuse();
  return fd;
}

void KXSocket::Unuse() {
  // Only the call that takes users_ from 1 to 0 closes. The exchange lets just one closer take the
  // handle.
  if (users_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const int fd = closing_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool KXSocket::Bind(const String& host, int port) {
  sockaddr_in addr;
  kx_socket_SetAddress(addr, host, port);
  const int fd = Use();
  if (fd < 0) return false;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  Unuse();
  return ok;
}

bool KXSocket::Connect(const String& host, int port) {
  sockaddr_in addr;
  kx_socket_SetAddress(addr, host, port);
  // The any-address (a host that did not resolve) is no destination; the system would take
  // it for this machine.
  if (addr.sin_addr.s_addr == htonl(INADDR_ANY)) return false;
  const int fd = Use();
  if (fd < 0) return false;
  const bool ok =
      Retry([&] { return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr); }) == 0;
  Unuse();
  return ok;
}

bool KXSocket::Listen(int backlog) {
  const int fd = Use();
  if (fd < 0) return false;
  const bool ok = ::listen(fd, backlog) == 0;
  Unuse();
  return ok;
}

bool KXSocket::Accept() {
  const int fd = Use();
  if (fd < 0) {
    acceptedSock = -1;
    return false;
  }
  // SOCK_CLOEXEC keeps the accepted handle out of programs this process executes.
  acceptedSock = Retry([&] { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); });
  Unuse();
  return acceptedSock >= 0;
}

KXSocket* KXSocket::Accepted() {
  if (acceptedSock < 0) return nullptr;
  KXSocket* accepted = gc_new<KXSocket>(acceptedSock, kStream);
  // Clearing it makes a second Accepted return null, so no two objects close the same handle.
  acceptedSock = -1;  // the new object owns the handle now
  return accepted;
}

int KXSocket::Send(KXDataBuffer* buffer, int offset, int count) {
  return SendTo(buffer, offset, count, nullptr);
}

int KXSocket::Receive(KXDataBuffer* buffer, int offset, int count) {
  return ReceiveFrom(buffer, offset, count, nullptr);
}

int KXSocket::SendTo(KXDataBuffer* buffer, int offset, int count, KXSocketAddress* address) {
  if (!buffer || offset < 0 || offset > buffer->length) return -1;
  const int n = buffer->Fit(offset, count);
  const int fd = Use();
  if (fd < 0) return -1;
  // Without an address, the target is null with length 0, the form that suits a connected socket.
  const sockaddr* to = address ? reinterpret_cast<const sockaddr*>(&address->addr) : nullptr;
  const socklen_t to_length = address ? sizeof address->addr : 0;
  // A zero-byte send makes no system call and reports 0.
  const ssize_t sent = n == 0 ? 0 : Retry([&] {
    return ::sendto(fd, buffer->data + offset, static_cast<size_t>(n), MSG_NOSIGNAL, to, to_length);
  });
  Unuse();
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int KXSocket::ReceiveFrom(KXDataBuffer* buffer, int offset, int count, KXSocketAddress* address) {
  if (!buffer || offset < 0 || offset > buffer->length) return -1;
  const int n = buffer->Fit(offset, count);
  // With no room left the call reports 0 bytes, as for a closed peer.
  if (n == 0) return 0;
  const int fd = Use();
  if (fd < 0) return -1;
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  const ssize_t got = Retry([&] {
    return ::recvfrom(fd, buffer->data + offset, static_cast<size_t>(n), 0,
                      address ? reinterpret_cast<sockaddr*>(&from) : nullptr,
                      address ? &from_length : nullptr);
  });
  Unuse();
  // The address changes only when the receive succeeded.
  if (got >= 0 && address) address->Set(from);
  return got < 0 ? -1 : static_cast<int>(got);
}

void KXSocket::GetLocalAddress(KXSocketAddress* address) { GetAddress(address, ::getsockname); }

void KXSocket::GetRemoteAddress(KXSocketAddress* address) { GetAddress(address, ::getpeername); }

void KXSocket::GetAddress(KXSocketAddress* address, int (*query)(int, sockaddr*, socklen_t*)) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  const int fd = Use();
  // On a closed socket, or when the query fails, the address is left as it was.
  if (fd < 0) return;
  if (query(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) address->Set(addr);
  Unuse();
}

// [SECTION] KXSocketAddress

KXSocketAddress::KXSocketAddress() { kx_socket_SetAddress(addr, String(), 0); }

void KXSocketAddress::Set(const String& host, int port) {
  kx_socket_SetAddress(addr, host, port);
  // Clearing valid makes the next Validate rebuild host and port from the new addr.
  valid = false;
}

void KXSocketAddress::Set(const KXSocketAddress* other) { Set(other->addr); }

void KXSocketAddress::Set(const sockaddr_in& address) {
  addr = address;
  valid = false;
}

void KXSocketAddress::Validate() {
  if (valid) return;
  const uint32_t a = ntohl(addr.sin_addr.s_addr);
  host = String(static_cast<int>(a >> 24)) + String(".") +
         String(static_cast<int>((a >> 16) & 255)) + String(".") +
         String(static_cast<int>((a >> 8) & 255)) + String(".") + String(static_cast<int>(a & 255));
  port = ntohs(addr.sin_port);
  valid = true;
}
