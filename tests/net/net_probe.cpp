// A small program the networking tests run as a child process to watch the runtime errors of
// the module end it:
//   net_probe poke-encoding <name>   p_PokeString with that encoding
//   net_probe peek-encoding <name>   p_PeekString with that encoding
//   net_probe realloc                a second block for one buffer
//   net_probe negative-length        a buffer of -1 bytes
//   net_probe protocol <name>        a socket of that protocol
//   net_probe no-handles             a socket when the system refuses one
//   net_probe register-twice         one socket registered twice with the pump
//   net_probe no-threads             an operation when the system refuses a new thread
//   net_probe overflow               256 operations on one queue, printing the count accepted
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>

#include "net/net.h"

// While set, the system refuses new sockets as it does when no file handle is left. This
// definition stands in for the C library's socket() in this program.
bool g_refuse_sockets = false;

extern "C" int socket(int domain, int type, int protocol) {
  if (g_refuse_sockets) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(syscall(SYS_socket, domain, type, protocol));
}

// While set, the system refuses new threads. Otherwise the call goes on to the next
// definition (the C library's, or a sanitizer's in front of it).
bool g_refuse_threads = false;

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  if (g_refuse_threads) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attr, start, arg);
}

namespace {

// An operation that does nothing, so that the queue fills without touching the network.
class IdleOp : public c_AsyncOp {
 public:
  void p_Complete(c_Socket*) override {}
  void p_Execute__UNSAFE__(c_Socket*) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kx_net_Init();
  const std::string mode = argv[1];
  const String arg = argc > 2 ? String(argv[2]) : String();
  if (mode == "poke-encoding") gc_new<c_DataBuffer>()->m_new(4, false)->p_PokeString(0, "a", arg);
  if (mode == "peek-encoding") gc_new<c_DataBuffer>()->m_new(4, false)->p_PeekString(0, 1, arg);
  if (mode == "realloc") gc_new<c_DataBuffer>()->m_new(4, false)->m_new(4, false);
  if (mode == "negative-length") gc_new<c_DataBuffer>()->m_new(-1, false);
  if (mode == "protocol") gc_new<c_Socket>()->m_new(arg);
  if (mode == "no-handles") {
    g_refuse_sockets = true;
    gc_new<c_Socket>()->m_new("stream");
  }
  if (mode == "no-threads") {
    c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
    g_refuse_threads = true;
    socket->m_wqueue->p_Enqueue(gc_new<IdleOp>());
  }
  if (mode == "register-twice") {
    c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
    kx_asyncevent_AddAsyncEventSource(socket);
  }
  if (mode == "overflow") {
    c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
    for (int i = 1; i <= c_AsyncQueue::kSlots; ++i) {
      socket->m_wqueue->p_Enqueue(gc_new<IdleOp>());
      std::printf("%d\n", i);
      std::fflush(stdout);
    }
  }
  std::puts("returned");
  return 0;
}
