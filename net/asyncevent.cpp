// Asynchronous socket operations, their queues, the socket object and the event pump.
#include "net/asyncevent.h"

#include "net/net.h"
#include "runtime/error.h"

// Every registered event source, in registration order; kx_net_Init must run before any socket is
// created, because each socket's p_Start pushes itself here.
gc_global<c_Stack3*> kx_asyncevent__sources;
// Set to each source while the pump updates it and reset to null at the end of the pump; while it
// is non-null, a nested call to the pump returns at once.
gc_global<c_IAsyncEventSource*> kx_asyncevent__current;

void kx_net_Init() {
  kx_asyncevent__sources = gc_new<c_Stack3>()->m_new();
  kx_asyncevent__current = nullptr;
}

// [SECTION] c_Stack3

c_Stack3* c_Stack3::m_new() {
  Init(Array<c_IAsyncEventSource*>());
  return this;
}

c_Stack3* c_Stack3::m_new2(const Array<c_IAsyncEventSource*>& values) {
  Init(values);
  return this;
}

// [SECTION] Operations

c_AsyncConnectOp* c_AsyncConnectOp::m_new(KXSocket* socket, const String& host, int port,
                                          c_IOnConnectComplete* onComplete) {
  m_socket = socket;
  m_host = host;
  m_port = port;
  m_onComplete = onComplete;
  return this;
}

void c_AsyncConnectOp::p_Execute__UNSAFE__(c_Socket*) {
  // Connect is given a copy from KXThread::Strdup rather than m_host itself, in keeping with the
  // header's rule that workers share no string reference counts.
  const String host = KXThread::Strdup(m_host);
  m_connected = m_socket->Connect(host, m_port);
}

void c_AsyncConnectOp::p_Complete(c_Socket* source) {
  // kConnected is set only here, on the main thread, so sends and receives asked for before the
  // connect completes fail their state check and are dropped.
  if (m_connected) source->m_state |= c_Socket::kConnected;
  m_onComplete->p_OnConnectComplete(m_connected, source);
}

void c_AsyncConnectOp::mark() {
  gc_mark_q(m_socket);
  gc_mark_q(m_onComplete);
}

c_AsyncSocketIoOp* c_AsyncSocketIoOp::m_new(KXSocket* socket, c_DataBuffer* data, int offset,
                                            int count) {
  m_socket = socket;
  m_data = data;
  m_offset = offset;
  m_count = count;
  return this;
}

void c_AsyncSocketIoOp::mark() {
  gc_mark_q(m_socket);
  gc_mark_q(m_data);
}

c_AsyncSendOp* c_AsyncSendOp::m_new(KXSocket* socket, c_DataBuffer* data, int offset, int count,
                                    c_IOnSendComplete* onComplete) {
  c_AsyncSocketIoOp::m_new(socket, data, offset, count);
  m_onComplete = onComplete;
  return this;
}

void c_AsyncSendOp::p_Execute__UNSAFE__(c_Socket*) {
  // m_count now holds Send's result (bytes sent, or -1), which p_Complete hands to the callback in
  // place of the count asked for.
  m_count = m_socket->Send(m_data, m_offset, m_count);
}

void c_AsyncSendOp::p_Complete(c_Socket* source) {
  m_onComplete->p_OnSendComplete(m_data, m_offset, m_count, source);
}

void c_AsyncSendOp::mark() {
  c_AsyncSocketIoOp::mark();
  gc_mark_q(m_onComplete);
}

c_AsyncReceiveOp* c_AsyncReceiveOp::m_new(KXSocket* socket, c_DataBuffer* data, int offset,
                                          int count, c_IOnReceiveComplete* onComplete) {
  c_AsyncSocketIoOp::m_new(socket, data, offset, count);
  m_onComplete = onComplete;
  return this;
}

void c_AsyncReceiveOp::p_Execute__UNSAFE__(c_Socket*) {
  m_count = m_socket->Receive(m_data, m_offset, m_count);
}

void c_AsyncReceiveOp::p_Complete(c_Socket* source) {
  m_onComplete->p_OnReceiveComplete(m_data, m_offset, m_count, source);
}

void c_AsyncReceiveOp::mark() {
  c_AsyncSocketIoOp::mark();
  gc_mark_q(m_onComplete);
}

// [SECTION] c_AsyncQueue

c_AsyncQueue* c_AsyncQueue::m_new(c_Socket* source) {
  m_source = source;
  m_queue = Array<c_AsyncOp*>(kSlots);
  return this;
}

void c_AsyncQueue::p_Enqueue(c_AsyncOp* op) {
  // A relaxed load is enough because only the main thread writes m_put.
  const int put = m_put.load(std::memory_order_relaxed);
  // The ring wraps around: with put at 255 and kSlots at 256, next is 0.
  const int next = (put + 1) % kSlots;
  // Checked before the slot is published, so that a full ring never lets the worker run
  // over operations it has already executed.
  if (next == m_get) kxFail(kxMessage::AsyncQueueOverflow);
  m_queue[put] = op;
  // The release store publishes the slot written just above; the worker reads m_queue[put] only
  // after acquiring this index.
  m_put.store(next, std::memory_order_release);
  Start();
}

void c_AsyncQueue::Run__UNSAFE__() {
  // Only the worker writes m_run, so its own relaxed read is current.
  int run = m_run.load(std::memory_order_relaxed);
  while (run != m_put.load(std::memory_order_acquire)) {
    c_AsyncOp* op = m_queue[run];
    // The call blocks. The connect and receive operations of a socket share one queue, so a
    // receive runs only after the connect before it has returned.
    op->p_Execute__UNSAFE__(m_source);
    run = (run + 1) % kSlots;
    // Stored after Execute, so the result fields are visible to the main thread once it acquires
    // m_run.
    m_run.store(run, std::memory_order_release);
  }
}

void c_AsyncQueue::p_UpdateAsyncEvents() {
  // An operation enqueued just as the worker left its loop found it still running; start a
  // new one for it.
  if (m_run.load(std::memory_order_acquire) != m_put.load(std::memory_order_relaxed) &&
      !IsRunning()) {
    Start();
  }
  while (m_get != m_run.load(std::memory_order_acquire)) {
    c_AsyncOp* op = m_queue[m_get];
    // m_get moves on before the callback runs, which frees the slot for any operation the callback
    // enqueues.
    m_get = (m_get + 1) % kSlots;
    op->p_Complete(m_source);
  }
}

void c_AsyncQueue::mark() {
  KXThread::mark();
  gc_mark_q(m_source);
  gc_mark_q(m_queue);
}

// [SECTION] c_Socket

c_Socket* c_Socket::m_new(const String& protocol) {
  int proto;
  if (protocol == String("stream")) {
    proto = KXSocket::kStream;
  } else if (protocol == String("server")) {
    proto = KXSocket::kServer;
  } else if (protocol == String("datagram")) {
    proto = KXSocket::kDatagram;
  } else {
    kxFail(kxMessage::IllegalSocketProtocol);
  }
  m_sock = gc_new<KXSocket>();
  if (!m_sock->Open(proto)) kxFail(kxMessage::SocketOpenFailed);
  m_proto = proto;
  m_state = kOpen;
  // m_proto and m_state are set before p_Start, because the queues and the registration it creates
  // serve this socket from then on.
  p_Start();
  return this;
}

c_Socket* c_Socket::m_new2(KXSocket* sock, int proto, int state) {
  m_sock = sock;
  m_proto = proto;
  m_state = state;
  p_Start();
  return this;
}

void c_Socket::p_Start() {
  // Sends have their own queue and worker, so a send is not held behind a receive that blocks
  // until data arrives.
  m_rqueue = gc_new<c_AsyncQueue>()->m_new(this);
  m_wqueue = gc_new<c_AsyncQueue>()->m_new(this);
  kx_asyncevent_AddAsyncEventSource(this);
}

void c_Socket::p_ConnectAsync(const String& host, int port, c_IOnConnectComplete* onComplete) {
  // Dropped with no callback; the connect takes the read queue.
  if (!p_IsOpen() || p_IsConnected() || p_IsListening()) return;
  m_rqueue->p_Enqueue(gc_new<c_AsyncConnectOp>()->m_new(m_sock, host, port, onComplete));
}

void c_Socket::p_SendAsync(c_DataBuffer* data, int offset, int count,
                           c_IOnSendComplete* onComplete) {
  if (!p_IsConnected()) return;
  m_wqueue->p_Enqueue(gc_new<c_AsyncSendOp>()->m_new(m_sock, data, offset, count, onComplete));
}

void c_Socket::p_ReceiveAsync(c_DataBuffer* data, int offset, int count,
                              c_IOnReceiveComplete* onComplete) {
  if (!p_IsConnected()) return;
  m_rqueue->p_Enqueue(gc_new<c_AsyncReceiveOp>()->m_new(m_sock, data, offset, count, onComplete));
}

void c_Socket::p_Close() {
  if (m_sock) m_sock->Close();
  // Clearing every state bit makes later async calls drop. The socket stays registered and its
  // queues are still pumped.
  m_state = 0;
}

void c_Socket::p_UpdateAsyncEvents() {
  // Within one pump, the read queue's completions (connect, receive) run before the write queue's.
  m_rqueue->p_UpdateAsyncEvents();
  m_wqueue->p_UpdateAsyncEvents();
}

void c_Socket::mark() {
  gc_mark_q(m_sock);
  gc_mark_q(m_rqueue);
  gc_mark_q(m_wqueue);
}

// [SECTION] The pump

void kx_asyncevent_AddAsyncEventSource(c_IAsyncEventSource* source) {
  // Contains is checked before Push, so calling p_Start a second time on the same socket fails
  // here.
  if (kx_asyncevent__sources->p_Contains2(source)) kxFail(kxMessage::AsyncEventSourceActive);
  kx_asyncevent__sources->p_Push7(source);
}

void kx_asyncevent_UpdateAsyncEvents() {
  if (kx_asyncevent__current) return;  // a callback called the pump
  int i = 0;
  // The length is read on every pass: sources registered by a callback are updated in the
  // same pump.
  while (i < kx_asyncevent__sources->p_Length2()) {
    kx_asyncevent__current = kx_asyncevent__sources->p_Get(i);
    kx_asyncevent__current->p_UpdateAsyncEvents();
    // i advances only while kx_asyncevent__current is still set after the update; when it has been
    // cleared, the same index is visited again.
    if (kx_asyncevent__current) ++i;
  }
  kx_asyncevent__current = nullptr;
}
