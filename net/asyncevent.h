// Asynchronous sockets: connect, send and receive operations are queued on a socket, carried
// out by a worker thread per queue with blocking calls, and completed by callbacks on the main
// thread inside the event pump (kx_asyncevent_UpdateAsyncEvents), which the game runs once per
// update. Depends on the runtime, data buffers, threads and host sockets.
//
// THE HAND-OVER
// A queue is a ring of 256 operation slots with three indices, each with one writer:
//   m_put  next free slot          main thread   (published with release)
//   m_run  next one to execute     worker        (published with release)
//   m_get  next one to complete    main thread   (private)
// The main thread fills a slot before moving m_put past it; the worker reads a slot only
// after acquiring m_put, and writes an operation's result fields (m_connected, m_count) before
// moving m_run past it; the main thread reads them only after acquiring m_run. A slot is
// written again only after m_get has passed it, hence after m_run has. No locks.
// Workers touch only the operation, its socket and buffer, all kept alive by the ring and the
// socket; they allocate no collected objects and share no string reference counts.
#pragma once

#include <atomic>

#include "net/databuffer.h"
#include "net/socket.h"
#include "net/thread.h"
#include "runtime/containers.h"

class c_Socket;

// [SECTION] Interfaces

class c_IAsyncEventSource : public virtual gc_interface {
 public:
  // Runs the completions that are due. Main thread, inside the pump.
  virtual void p_UpdateAsyncEvents() = 0;
};

class c_IOnConnectComplete : public virtual gc_interface {
 public:
  virtual void p_OnConnectComplete(bool connected, c_Socket* source) = 0;
};

class c_IOnSendComplete : public virtual gc_interface {
 public:
  // count: bytes sent, or -1 when the send failed.
  virtual void p_OnSendComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) = 0;
};

class c_IOnReceiveComplete : public virtual gc_interface {
 public:
  // count: bytes received at offset, 0 when the peer closed the connection, -1 on failure.
  virtual void p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) = 0;
};

// [SECTION] The event-source list

class c_Stack3 : public Stack<c_IAsyncEventSource*> {
 public:
  c_Stack3* m_new();
  c_Stack3* m_new2(const Array<c_IAsyncEventSource*>& values);

  void p_Push7(c_IAsyncEventSource* value) { Push(value); }
  void p_Push8(const Array<c_IAsyncEventSource*>& values, int offset, int count) {
    PushRange(values, offset, count);
  }
  void p_Push9(const Array<c_IAsyncEventSource*>& values, int offset) { PushRest(values, offset); }
  int p_Length2() const { return m_length; }
  void p_Length(int n) { SetLength(n); }
  c_IAsyncEventSource* p_Get(int i) const { return Get(i); }
  bool p_Contains2(c_IAsyncEventSource* value) const { return Contains(value); }
};

// [SECTION] Operations

class c_AsyncOp : public Object {
 public:
  // Main thread: hands the result to the caller's callback.
  virtual void p_Complete(c_Socket* source) = 0;
  // Worker thread: the one blocking call.
  virtual void p_Execute__UNSAFE__(c_Socket* source) = 0;
};

class c_AsyncConnectOp : public c_AsyncOp {
 public:
  c_AsyncConnectOp* m_new(KXSocket* socket, const String& host, int port,
                          c_IOnConnectComplete* onComplete);
  void p_Complete(c_Socket* source) override;
  void p_Execute__UNSAFE__(c_Socket* source) override;
  void mark() override;

  gc_ref<KXSocket> m_socket;
  String m_host;
  int m_port = 0;
  gc_ref<c_IOnConnectComplete> m_onComplete;
  bool m_connected = false;  // written by the worker
};

class c_AsyncSocketIoOp : public c_AsyncOp {
 public:
  c_AsyncSocketIoOp* m_new(KXSocket* socket, c_DataBuffer* data, int offset, int count);
  void mark() override;

  gc_ref<KXSocket> m_socket;
  gc_ref<c_DataBuffer> m_data;
  int m_offset = 0;
  int m_count = 0;  // bytes asked for; the worker replaces it with the call's result
};

class c_AsyncSendOp : public c_AsyncSocketIoOp {
 public:
  c_AsyncSendOp* m_new(KXSocket* socket, c_DataBuffer* data, int offset, int count,
                       c_IOnSendComplete* onComplete);
  void p_Complete(c_Socket* source) override;
  void p_Execute__UNSAFE__(c_Socket* source) override;
  void mark() override;

  gc_ref<c_IOnSendComplete> m_onComplete;
};

class c_AsyncReceiveOp : public c_AsyncSocketIoOp {
 public:
  c_AsyncReceiveOp* m_new(KXSocket* socket, c_DataBuffer* data, int offset, int count,
                          c_IOnReceiveComplete* onComplete);
  void p_Complete(c_Socket* source) override;
  void p_Execute__UNSAFE__(c_Socket* source) override;
  void mark() override;

  gc_ref<c_IOnReceiveComplete> m_onComplete;
};

// [SECTION] Queue and socket

class c_AsyncQueue : public c_Thread, public virtual c_IAsyncEventSource {
 public:
  static constexpr int kSlots = 256;  // ring size; at most kSlots - 1 operations outstanding

  c_AsyncQueue* m_new(c_Socket* source);
  // Main thread. A full ring is the runtime error "AsyncQueue queue overflow!".
  void p_Enqueue(c_AsyncOp* op);
  void Run__UNSAFE__() override;
  void p_UpdateAsyncEvents() override;
  // Main thread. Every operation enqueued has been completed, so the worker has finished with
  // all of them and touches none of their buffers any more.
  bool Idle() const { return m_get == m_put.load(std::memory_order_relaxed); }
  void mark() override;

  gc_ref<c_Socket> m_source;
  Array<c_AsyncOp*> m_queue;
  std::atomic<int> m_put{0};
  int m_get = 0;
  std::atomic<int> m_run{0};
};

class c_Socket : public Object, public virtual c_IAsyncEventSource {
 public:
  // m_state bits
  static constexpr int kOpen = 1;
  static constexpr int kConnected = 4;
  static constexpr int kListening = 8;

  // protocol: "stream", "server" or "datagram".
  c_Socket* m_new(const String& protocol);
  c_Socket* m_new2(KXSocket* sock, int proto, int state);
  void p_Start();

  // Each of these is dropped, with no callback, when the socket is not in the state it needs:
  // open and neither connected nor listening to connect, connected to send or receive.
  void p_ConnectAsync(const String& host, int port, c_IOnConnectComplete* onComplete);
  void p_SendAsync(c_DataBuffer* data, int offset, int count, c_IOnSendComplete* onComplete);
  void p_ReceiveAsync(c_DataBuffer* data, int offset, int count, c_IOnReceiveComplete* onComplete);
  void p_Close();
  bool p_IsOpen() const { return (m_state & kOpen) != 0; }
  bool p_IsConnected() const { return (m_state & kConnected) != 0; }
  bool p_IsListening() const { return (m_state & kListening) != 0; }
  // Main thread. No operation of this socket is waiting to run or to complete.
  bool Idle() const { return m_rqueue->Idle() && m_wqueue->Idle(); }

  void p_UpdateAsyncEvents() override;
  void mark() override;

  gc_ref<KXSocket> m_sock;
  int m_proto = 0;
  int m_state = 0;
  gc_ref<c_AsyncQueue> m_rqueue;  // connect and receive operations
  gc_ref<c_AsyncQueue> m_wqueue;  // send operations
};

// [SECTION] The pump

// Every event source registered so far (sockets are never removed), and the one being updated
// (null outside the pump).
extern gc_global<c_Stack3*> kx_asyncevent__sources;
extern gc_global<c_IAsyncEventSource*> kx_asyncevent__current;

// Registering a source twice is the runtime error "Async event source is already active".
void kx_asyncevent_AddAsyncEventSource(c_IAsyncEventSource* source);
// Runs every source's due completions; returns at once when called from inside itself.
void kx_asyncevent_UpdateAsyncEvents();
