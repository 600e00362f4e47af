// The host socket layer: a thin object over a POSIX socket handle (IPv4 only) and an IPv4
// address with its dotted-quad text. The blocking calls (connect, send, receive, accept) run
// on worker threads; the rest on the main thread. Depends on the runtime and data buffers.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "net/databuffer.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

class KXSocketAddress;

// Fills `addr` for host and port: the first IPv4 address the host name resolves to, or
// 0.0.0.0 (any address) when the text is empty, longer than 1023 characters, or does not
// resolve. Names under the reserved ".invalid" domain never resolve and are not looked up.
// Thread-safe.
void kx_socket_SetAddress(sockaddr_in& addr, const String& host, int port);

class KXSocket : public Object {
 public:
  static constexpr int kStream = 1;
  static constexpr int kServer = 2;
  static constexpr int kDatagram = 3;

  KXSocket() = default;
  // Wraps a handle already open (an accepted connection).
  explicit KXSocket(int handle, int protocol);
  ~KXSocket() override;

  // Opens a TCP socket (with Nagle's delay off) for kStream and kServer, a UDP socket for
  // kDatagram. False when already open, for another protocol, or when the system refuses.
  bool Open(int protocol);
  // Closes the handle. A call blocked on it in another thread is woken and fails; the handle
  // itself is released only once no call is using it any more, so that its number cannot be
  // reused by a new socket under that call.
  void Close();
  bool Bind(const String& host, int port);
  // Blocking. Fails without trying when the host gives no address (0.0.0.0).
  bool Connect(const String& host, int port);
  bool Listen(int backlog);
  bool Accept();  // blocking; the connection's handle goes to acceptedSock
  KXSocket* Accepted();
  // Bytes sent from / received into the buffer's block at offset (count cut at the block's
  // end), 0 when the peer closed (receive) or nothing fits, -1 on failure. Never raises
  // SIGPIPE.
  int Send(KXDataBuffer* buffer, int offset, int count);
  int Receive(KXDataBuffer* buffer, int offset, int count);
  int SendTo(KXDataBuffer* buffer, int offset, int count, KXSocketAddress* address);
  int ReceiveFrom(KXDataBuffer* buffer, int offset, int count, KXSocketAddress* address);
  void GetLocalAddress(KXSocketAddress* address);
  void GetRemoteAddress(KXSocketAddress* address);

  std::atomic<int> sock{-1};  // the open handle, -1 when none
  int proto = 0;              // kStream, kServer or kDatagram once opened
  int acceptedSock = -1;      // handle from the last Accept, -1 when it failed

 private:
  // The handle for one call, counted as in use; -1 (not counted) when the socket is closed.
  int Use();
  // Ends a use; the last one after a Close releases the handle.
  void Unuse();
  // getsockname or getpeername into the address.
  void GetAddress(KXSocketAddress* address, int (*query)(int, sockaddr*, socklen_t*));

  // Calls using the handle plus one while it is open.
  std::atomic<int> users_{0};
  // A closed handle still in use by some call, released when users_ reaches 0; -1 when none.
  std::atomic<int> closing_{-1};
};

class KXSocketAddress : public Object {
 public:
  KXSocketAddress();

  void Set(const String& host, int port);
  void Set(const KXSocketAddress* other);
  void Set(const sockaddr_in& address);
  // Brings host and port up to date with addr.
  void Validate();

  sockaddr_in addr;    // family AF_INET, port and address in network byte order
  bool valid = false;  // host and port describe addr
  String host;         // dotted quad, once validated
  int port = 0;        // host byte order, once validated
};
