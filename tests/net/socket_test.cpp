// The host sockets and the asynchronous layer above them: addresses, blocking calls, closing a
// socket under a blocked call, the runtime errors, queue order, the pump's re-entry guard,
// worker restarts, and connects that fail.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "tests/net/net_fixture.h"
#include "tests/support/test_server.h"
#include "tests/support/process.h"
#include "tests/support/string_print.h"

namespace {

// [SECTION] Addresses and host sockets

TEST(SocketAddress, ResolvesNumbersAndFallsBackToAnyAddress) {
  const struct {
    const char* name;
    String host;
    int port;
    const char* text;
  } cases[] = {
      {"dotted quad", String("127.0.0.1"), 8080, "127.0.0.1"},
      {"empty host", String(), 80, "0.0.0.0"},
      {"reserved invalid name", String("nohost.invalid"), 80, "0.0.0.0"},
      {"invalid name with a trailing dot", String("x.INVALID."), 80, "0.0.0.0"},
      {"host text too long", String(std::string(1024, 'a').c_str()), 80, "0.0.0.0"},
      {"port kept in host order", String("127.0.0.2"), 65535, "127.0.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KXSocketAddress* address = gc_new<KXSocketAddress>();
    address->Set(c.host, c.port);
    // Set leaves the address unvalidated; valid turns true only through Validate, and host and
    // port are read only after it.
    EXPECT_FALSE(address->valid);
    address->Validate();
    EXPECT_TRUE(address->valid);
    EXPECT_EQ(address->host, String(c.text));
    EXPECT_EQ(address->port, c.port);
  }
}

// Open returns false for protocol numbers it does not know and while a descriptor is already held;
// Close puts sock back to -1, after which the same object can open again with another protocol.
TEST(HostSocket, OpensOnlyKnownProtocolsOnce) {
  KXSocket* socket = gc_new<KXSocket>();
  EXPECT_EQ(socket->sock.load(), -1);
  for (int proto : {-1, 0, 4}) EXPECT_FALSE(socket->Open(proto)) << proto;
  EXPECT_TRUE(socket->Open(KXSocket::kStream));
  EXPECT_GE(socket->sock.load(), 0);
  EXPECT_FALSE(socket->Open(KXSocket::kStream));
  socket->Close();
  EXPECT_EQ(socket->sock.load(), -1);
  EXPECT_TRUE(socket->Open(KXSocket::kDatagram));
  EXPECT_EQ(socket->proto, KXSocket::kDatagram);
  socket->Close();
}

// A listening server, a client connected to it and the accepted end.
struct Connection {
  KXSocket* server = gc_new<KXSocket>();
  KXSocket* client = gc_new<KXSocket>();
  KXSocket* accepted = nullptr;

  // The server binds loopback port 0 so the system picks a free port, which is read back through
  // GetLocalAddress and Validate before the client connects to it. Accepted is read only after
  // Accept has succeeded. The expectations are non-fatal, so a failed step still lets the test run
  // and report further failures.
  Connection() {
    KXSocketAddress* local = gc_new<KXSocketAddress>();
    EXPECT_TRUE(server->Open(KXSocket::kServer));
    EXPECT_TRUE(server->Bind("127.0.0.1", 0));
    EXPECT_TRUE(server->Listen(4));
    server->GetLocalAddress(local);
    local->Validate();
    EXPECT_TRUE(client->Open(KXSocket::kStream));
    EXPECT_TRUE(client->Connect("127.0.0.1", local->port));
    EXPECT_TRUE(server->Accept());
    accepted = server->Accepted();
    EXPECT_NE(accepted, nullptr);
  }
};

TEST(HostSocket, StreamRoundTrip) {
  Connection c;
  // A 16-byte block, so offsets 0 to 15 are inside it.
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(16, false);
  buffer->p_PokeString(0, "hello", "ascii");
  // Send takes the block, an offset and a count: offset 1 with count 4 sends "ello".
  EXPECT_EQ(c.client->Send(buffer, 1, 4), 4);
  // Receiving at offset 8 puts "ello" in bytes 8 to 11, leaving "hello" at 0 to 4 untouched.
  EXPECT_EQ(c.accepted->Receive(buffer, 8, 8), 4);
  EXPECT_EQ(buffer->p_PeekString(8, 4, "ascii"), String("ello"));
  // Offset 14 with count 9 leaves only bytes 14 and 15 inside the 16-byte block, so 2 bytes are
  // sent.
  EXPECT_EQ(c.client->Send(buffer, 14, 9), 2) << "a count past the block is cut";
  EXPECT_EQ(c.client->Send(buffer, 17, 1), -1) << "an offset past the block fails";

  KXSocketAddress* peer = gc_new<KXSocketAddress>();
  c.accepted->GetRemoteAddress(peer);
  peer->Validate();
  EXPECT_EQ(peer->host, String("127.0.0.1"));

  c.client->Close();
  // The two bytes of the cut send are still buffered, so the accepted end reads them before it
  // sees the end of the stream.
  EXPECT_EQ(c.accepted->Receive(buffer, 0, 16), 2);
  EXPECT_EQ(c.accepted->Receive(buffer, 0, 16), 0) << "the peer closed";
  EXPECT_EQ(c.client->Receive(buffer, 0, 16), -1) << "a closed socket fails";
}

// After the accepted end closes, the client keeps sending 4096-byte blocks until a send fails; the
// test reaching its expectation shows the failure comes back as -1 rather than ending the process.
TEST(HostSocket, SendToAGonePeerFailsWithoutKillingTheProcess) {
  Connection c;
  c.accepted->Close();
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(4096, false);
  int result = 0;
  // The first sends may still return a count because data is buffered before the closed peer's
  // refusal arrives; the loop stops at the first negative result or after 200 tries.
  for (int i = 0; i < 200 && result >= 0; ++i) result = c.client->Send(buffer, 0, 4096);
  EXPECT_EQ(result, -1);
}

TEST(HostSocket, CloseWakesABlockedReceive) {
  Connection c;
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(16, false);
  int got = 99;
  std::thread reader([&] { got = c.client->Receive(buffer, 0, 16); });
  // The pause only makes it likely the reader is already blocked; if Close comes first, Receive on
  // a closed socket returns -1, which the check below also accepts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  c.client->Close();
  reader.join();  // a receive that was not woken would hang here until the test's timeout
  EXPECT_LE(got, 0);
  EXPECT_EQ(c.client->sock.load(), -1);
}

TEST(HostSocket, DatagramsCarryTheirSender) {
  KXSocket* receiver = gc_new<KXSocket>();
  KXSocket* sender = gc_new<KXSocket>();
  KXSocketAddress* to = gc_new<KXSocketAddress>();
  KXSocketAddress* from = gc_new<KXSocketAddress>();
  ASSERT_TRUE(receiver->Open(KXSocket::kDatagram));
  ASSERT_TRUE(receiver->Bind("127.0.0.1", 0));
  // The receiver's address is handed to SendTo as GetLocalAddress filled it, without Validate.
  receiver->GetLocalAddress(to);
  ASSERT_TRUE(sender->Open(KXSocket::kDatagram));
  ASSERT_TRUE(sender->Bind("127.0.0.1", 0));
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(8, false);
  buffer->p_PokeString(0, "ping", "ascii");
  EXPECT_EQ(sender->SendTo(buffer, 0, 4, to), 4);
  // ReceiveFrom writes at offset 4, so "ping" is copied to bytes 4 to 7, and fills from with the
  // sender's address but leaves it unvalidated.
  EXPECT_EQ(receiver->ReceiveFrom(buffer, 4, 4, from), 4);
  EXPECT_EQ(buffer->p_PeekString(4, 4, "ascii"), String("ping"));
  EXPECT_FALSE(from->valid);
  from->Validate();
  KXSocketAddress* own = gc_new<KXSocketAddress>();
  sender->GetLocalAddress(own);
  own->Validate();
  EXPECT_EQ(from->host, String("127.0.0.1"));
  // The sender was bound before sending, so its own local port is the source port the receiver
  // saw.
  EXPECT_EQ(from->port, own->port);
  receiver->Close();
  sender->Close();
}

// [SECTION] Runtime errors

TEST(NetErrors, EndTheProgramWithTheirReport) {
  // Each case runs the probe program with the listed arguments; every failure must exit with
  // status 255 and print exactly its report followed by a blank line.
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"poke-encoding", "latin1"}, "Tandem Runtime Error : Invalid string encoding:latin1\n\n"},
      {{"peek-encoding", "UTF8"}, "Tandem Runtime Error : Invalid string encoding:UTF8\n\n"},
      {{"realloc"}, "Tandem Runtime Error : Allocate DataBuffer failed\n\n"},
      {{"negative-length"}, "Tandem Runtime Error : Allocate DataBuffer failed\n\n"},
      {{"protocol", "tcp"}, "Tandem Runtime Error : Illegal socket protocol\n\n"},
      {{"no-handles"}, "Tandem Runtime Error : Socket open failed\n\n"},
      {{"register-twice"}, "Tandem Runtime Error : Async event source is already active\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The probe's path goes first, as the program's own argument zero.
    std::vector<std::string> argv = {NET_PROBE_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(NetErrors, QueueHolds255OutstandingOperations) {
  // The expected output is the numbers 1 to 255, each on its own line, then the overflow report,
  // so 255 operations are accepted before the queue reports it is full.
  const ProcessResult r = RunProcess({NET_PROBE_PATH, "overflow"}, "");
  EXPECT_EQ(r.status, 255);
  std::string expected;
  for (int i = 1; i <= 255; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(r.out, expected + "Tandem Runtime Error : AsyncQueue queue overflow!\n\n");
}

TEST(NetErrors, ThreadThatCannotStartEndsTheProgram) {
  const ProcessResult r = RunProcess({NET_PROBE_PATH, "no-threads"}, "");
  EXPECT_EQ(r.status, 255);
  // Unlike the other failures, this report carries no runtime error prefix, but the exit status is
  // still 255.
  EXPECT_EQ(r.out, "CreateThread failed!\n");
}

TEST(NetErrors, KnownProtocolsOpen) {
  // Each known protocol name must open without a report, so the probe exits with 0 after printing
  // "returned".
  for (const char* protocol : {"stream", "server", "datagram"}) {
    SCOPED_TRACE(protocol);
    const ProcessResult r = RunProcess({NET_PROBE_PATH, "protocol", protocol}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "returned\n");
  }
}

// [SECTION] Queues and the pump

class SourceStackTest : public CollectorTest {};

// Event sources to fill stacks with.
class IdleSource : public Object, public virtual c_IAsyncEventSource {
 public:
  void p_UpdateAsyncEvents() override {}
};

// Trace: Push7 adds s3; Push8 with offset 1 and count 2 adds s1 and s2; count 0 adds nothing;
// Push9 from offset 2 adds s2 and s3 to the end, giving s3, s1, s2, s2, s3.
TEST_F(SourceStackTest, PushesRangesAndClearsVacatedSlots) {
  Array<c_IAsyncEventSource*> sources(4);
  for (int i = 0; i < 4; ++i) sources[i] = gc_new<IdleSource>();
  c_Stack3* stack = gc_new<c_Stack3>()->m_new();
  stack->p_Push7(sources[3]);
  stack->p_Push8(sources, 1, 2);
  stack->p_Push8(sources, 0, 0);
  stack->p_Push9(sources, 2);
  const c_IAsyncEventSource* expected[] = {sources[3], sources[1], sources[2], sources[2],
                                           sources[3]};
  ASSERT_EQ(stack->p_Length2(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stack->p_Get(i), expected[i]) << i;
  EXPECT_TRUE(stack->p_Contains2(sources[1]));
  EXPECT_FALSE(stack->p_Contains2(sources[0]));
  // Shrinking to length 1 must clear slot 1, and Contains2 no longer finds s1, which was held only
  // there.
  stack->p_Length(1);
  EXPECT_EQ(stack->m_data[1].get(), nullptr) << "a vacated slot keeps nothing alive";
  EXPECT_FALSE(stack->p_Contains2(sources[1]));
  // m_new2 copies all four sources of the array in order.
  c_Stack3* copy = gc_new<c_Stack3>()->m_new2(sources);
  EXPECT_EQ(copy->p_Length2(), 4);
  EXPECT_EQ(copy->p_Get(0), sources[0]);
}

std::vector<std::string> g_log;  // what completions did, in order (main thread only)

// An operation that logs its completion; its body only records that it ran.
class LogOp : public c_AsyncOp {
 public:
  // Stores the name to log and whether the completion calls the pump itself; returning this lets
  // it chain after gc_new.
  LogOp* m_new(const char* name, bool pump_inside = false) {
    name_ = name;
    pump_inside_ = pump_inside;
    return this;
  }
  // Polls the gate every millisecond for up to 10000 rounds and then records that the body ran,
  // which p_Complete checks.
  void p_Execute__UNSAFE__(c_Socket*) override {
    for (int i = 0; i < 10000 && !gate.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    executed_ = true;
  }
  // While closed, bodies wait (up to 10 s): a test can fill both queues while the first
  // operation of each holds its worker in the loop, so no enqueue finds its worker ending.
  static inline std::atomic<bool> gate{true};
  // A completion must come after its body and only inside the pump. With pump_inside set, it calls
  // the pump from within the callback; the "end" entry shows where that nested call returned.
  void p_Complete(c_Socket*) override {
    EXPECT_TRUE(executed_);
    EXPECT_TRUE(g_in_pump);
    g_log.push_back(name_);
    if (pump_inside_) {
      kx_asyncevent_UpdateAsyncEvents();
      g_log.push_back(name_ + " end");
    }
  }

 private:
  std::string name_;
  bool pump_inside_ = false;
  bool executed_ = false;  // written by the worker, read after its completion
};

class AsyncQueueTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // g_log is shared by every test in this file, so each starts with it empty.
    g_log.clear();
  }
  static bool Drained(c_AsyncQueue* queue) {
    // A queue is drained when its run index has caught up with its put index and its worker is no
    // longer running.
    return queue->m_run.load() == queue->m_put.load() && !queue->IsRunning();
  }
  static bool Drained(c_Socket* socket) {
    return Drained(socket->m_rqueue) && Drained(socket->m_wqueue);
  }
};

// With the gate closed, four operations are enqueued alternating between the write and read
// queues; opening it lets both workers finish. One pump then completes the read queue's operations
// before the write queue's, each in enqueue order, even though w1 was enqueued first.
TEST_F(AsyncQueueTest, CompletesInEnqueueOrderReadQueueFirst) {
  c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
  LogOp::gate = false;
  socket->m_wqueue->p_Enqueue(gc_new<LogOp>()->m_new("w1"));
  socket->m_rqueue->p_Enqueue(gc_new<LogOp>()->m_new("r1"));
  socket->m_wqueue->p_Enqueue(gc_new<LogOp>()->m_new("w2"));
  socket->m_rqueue->p_Enqueue(gc_new<LogOp>()->m_new("r2"));
  LogOp::gate = true;
  ASSERT_TRUE(WaitFor([&] { return Drained(socket); }, 10));
  EXPECT_TRUE(g_log.empty()) << "completions run only in the pump";
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"r1", "r2", "w1", "w2"}));
  Pump();
  EXPECT_EQ(g_log.size(), 4u) << "each operation completes once";
}

// The first completion calls the pump again; that nested call must return without completing
// anything, so "second" is logged only after "first end".
TEST_F(AsyncQueueTest, PumpCalledFromACallbackReturnsAtOnce) {
  c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
  LogOp::gate = false;
  socket->m_rqueue->p_Enqueue(gc_new<LogOp>()->m_new("first", true));
  socket->m_rqueue->p_Enqueue(gc_new<LogOp>()->m_new("second"));
  LogOp::gate = true;
  ASSERT_TRUE(WaitFor([&] { return Drained(socket); }, 10));
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"first", "first end", "second"}));
}

TEST_F(AsyncQueueTest, PumpRestartsAWorkerThatMissedAnOperation) {
  c_Socket* socket = gc_new<c_Socket>()->m_new("stream");
  c_AsyncQueue* queue = socket->m_rqueue;
  // Run one operation to the end first so the worker has left its loop before the slot is
  // published by hand.
  queue->p_Enqueue(gc_new<LogOp>()->m_new("before"));
  ASSERT_TRUE(WaitFor([&] { return Drained(queue); }, 10));
  // What an enqueue does when it finds the worker still running and the worker then leaves
  // its loop: the slot is published, but no thread is started for it.
  queue->m_queue[queue->m_put.load()] = gc_new<LogOp>()->m_new("missed");
  // The modulo wraps the put index back to 0 at the end of the ring.
  queue->m_put.store((queue->m_put.load() + 1) % c_AsyncQueue::kSlots);
  EXPECT_FALSE(queue->IsRunning());
  // The pump has to notice an unrun slot with no running worker and start one; PumpUntil waits
  // until both operations have completed.
  ASSERT_TRUE(PumpUntil([] { return g_log.size() == 2; }));
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "missed"}));
}

// An event source that registers another one the first time it is updated.
class SpawningSource : public Object, public virtual c_IAsyncEventSource {
 public:
  // The first update logs and registers a child already marked as spawned, so the child only logs
  // when updated and never registers another.
  void p_UpdateAsyncEvents() override {
    g_log.push_back(name);
    if (!spawned) {
      spawned = true;
      auto* child = gc_new<SpawningSource>();
      child->name = name + " child";
      child->spawned = true;
      kx_asyncevent_AddAsyncEventSource(child);
    }
  }
  std::string name = "parent";
  bool spawned = false;
};

TEST_F(AsyncQueueTest, SourcesAddedDuringAPumpAreUpdatedInIt) {
  kx_asyncevent_AddAsyncEventSource(gc_new<SpawningSource>());
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent", "parent child"}));
  // Both were updated in the one pump, and after it no source is left as the current one.
  EXPECT_EQ(kx_asyncevent__current.get(), nullptr);
}

// [SECTION] Socket operations

// Records connect, send and receive completions.
class Recorder : public Object,
                 public virtual c_IOnConnectComplete,
                 public virtual c_IOnSendComplete,
                 public virtual c_IOnReceiveComplete {
 public:
  void p_OnConnectComplete(bool connected, c_Socket* source) override {
    Check(source);
    events.push_back(connected ? "connected" : "not connected");
  }
  void p_OnSendComplete(c_DataBuffer*, int offset, int count, c_Socket* source) override {
    Check(source);
    events.push_back("sent " + std::to_string(offset) + " " + std::to_string(count));
  }
  void p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) override {
    Check(source);
    events.push_back("received " + std::to_string(count) + " " +
                     data->p_PeekString(offset, count, "ascii").ToCString());
  }
  // Each callback must come for the recorded socket, inside the pump, and on the main thread
  // rather than on a worker.
  void Check(c_Socket* source) {
    EXPECT_EQ(source, socket.get());
    EXPECT_TRUE(g_in_pump);
    EXPECT_EQ(std::this_thread::get_id(), g_main_thread);
  }
  gc_ref<c_Socket> socket;
  std::vector<std::string> events;
};

gc_global<Recorder*> g_recorder;
gc_global<c_DataBuffer*> g_buffer;

class SocketTest : public AsyncQueueTest {
 protected:
  // Every test starts with a fresh recorder holding a new stream socket and a fresh 64-byte
  // buffer.
  void SetUp() override {
    AsyncQueueTest::SetUp();
    g_recorder = gc_new<Recorder>();
    g_recorder->socket = gc_new<c_Socket>()->m_new("stream");
    g_buffer = gc_new<c_DataBuffer>()->m_new(64, false);
  }
  void TearDown() override {
    AsyncQueueTest::TearDown();
    g_recorder = nullptr;
    g_buffer = nullptr;
  }
  static c_Socket* Socket() { return g_recorder->socket; }
  static const std::vector<std::string>& Events() { return g_recorder->events; }
};

// A new socket is open but not connected. Sends and receives before a connect queue nothing, so
// both put indices stay 0 and twenty pumps give no events; after Close, a connect queues nothing
// on the read queue, where connects go.
TEST_F(SocketTest, OperationsNeedTheRightState) {
  c_Socket* socket = Socket();
  EXPECT_TRUE(socket->p_IsOpen());
  EXPECT_FALSE(socket->p_IsConnected());
  socket->p_ReceiveAsync(g_buffer, 0, 64, g_recorder);
  socket->p_SendAsync(g_buffer, 0, 64, g_recorder);
  EXPECT_EQ(socket->m_rqueue->m_put.load(), 0) << "nothing is queued before the connect";
  EXPECT_EQ(socket->m_wqueue->m_put.load(), 0);
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_TRUE(Events().empty());

  socket->p_Close();
  EXPECT_FALSE(socket->p_IsOpen());
  socket->p_ConnectAsync("127.0.0.1", 1, g_recorder);
  EXPECT_EQ(socket->m_rqueue->m_put.load(), 0) << "a closed socket does not connect";
}

// For each case a fresh socket connects and the test pumps until the first event, waits for both
// queues to drain, then pumps once more, so a second callback would show; the socket is left open
// but not connected.
TEST_F(SocketTest, FailedConnectsCallBackOnceWithFalse) {
  RefusingPort refusing;
  const struct {
    const char* name;
    const char* host;
    int port;
  } cases[] = {
      {"unresolvable host", "nohost.invalid", 80},
      {"refused port", "127.0.0.1", refusing.port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_recorder->events.clear();
    g_recorder->socket = gc_new<c_Socket>()->m_new("stream");
    Socket()->p_ConnectAsync(c.host, c.port, g_recorder);
    ASSERT_TRUE(PumpUntil([] { return !Events().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return Drained(Socket()); }, 10));
    Pump();
    EXPECT_EQ(Events(), (std::vector<std::string>{"not connected"}));
    EXPECT_TRUE(Socket()->p_IsOpen());
    EXPECT_FALSE(Socket()->p_IsConnected());
  }
}

TEST_F(SocketTest, ConnectSendReceiveAndClose) {
  TestServer server;
  server.Serve({{"pong", 0}}, TestServer::Ending::kClose, TestServer::Reading::kRequest);
  c_Socket* socket = Socket();
  socket->p_ConnectAsync("127.0.0.1", server.port(), g_recorder);
  ASSERT_TRUE(PumpUntil([] { return !Events().empty(); }));
  EXPECT_EQ(Events()[0], "connected");
  EXPECT_TRUE(socket->p_IsConnected());
  // The first connect took slot 0 of the read queue, so an index still at 1 shows the second
  // connect queued nothing.
  socket->p_ConnectAsync("127.0.0.1", server.port(), g_recorder);
  EXPECT_EQ(socket->m_rqueue->m_put.load(), 1) << "a connected socket does not connect again";

  // The eight bytes are sent from offset 0 and the reply is received at offset 10 with room for 20
  // bytes, so the request is not overwritten.
  g_buffer->p_PokeString(0, "ping\r\n\r\n", "ascii");
  socket->p_SendAsync(g_buffer, 0, 8, g_recorder);
  socket->p_ReceiveAsync(g_buffer, 10, 20, g_recorder);
  ASSERT_TRUE(PumpUntil([] { return Events().size() == 3; }));
  // The server closes after its reply, so this receive gets no bytes and is logged as "received 0
  // " with empty text.
  socket->p_ReceiveAsync(g_buffer, 10, 20, g_recorder);
  ASSERT_TRUE(PumpUntil([] { return Events().size() == 4; }));
  server.Join();
  EXPECT_EQ(server.received(), "ping\r\n\r\n");
  // The send and the first receive run on different queues; either may complete first.
  std::vector<std::string> events = Events();
  // Sorting the middle two entries makes the order fixed: "received 4 pong" sorts before "sent 0
  // 8".
  std::sort(events.begin() + 1, events.begin() + 3);
  EXPECT_EQ(events,
            (std::vector<std::string>{"connected", "received 4 pong", "sent 0 8", "received 0 "}));

  // Close sets the state to 0 and the host socket's descriptor to -1, but leaves the socket among
  // the event sources.
  socket->p_Close();
  EXPECT_EQ(socket->m_state, 0);
  EXPECT_EQ(socket->m_sock->sock.load(), -1);
  EXPECT_TRUE(kx_asyncevent__sources->p_Contains2(socket)) << "a closed socket stays registered";
}

// The server sends nothing, so the receive is still pending when Close runs; it must then complete
// once with a count of 0 or -1.
TEST_F(SocketTest, CloseEndsAPendingReceive) {
  TestServer server;
  // Holds the connection open for a second without sending anything.
  server.Serve({{"", 1000}}, TestServer::Ending::kClose, TestServer::Reading::kNothing);
  Socket()->p_ConnectAsync("127.0.0.1", server.port(), g_recorder);
  ASSERT_TRUE(PumpUntil([] { return !Events().empty(); }));
  Socket()->p_ReceiveAsync(g_buffer, 0, 64, g_recorder);
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(Events().size(), 1u) << "nothing has arrived yet";
  Socket()->p_Close();
  ASSERT_TRUE(PumpUntil([] { return Events().size() == 2; }));
  EXPECT_TRUE(Events()[1] == "received 0 " || Events()[1] == "received -1 ") << Events()[1];
}

}  // namespace
