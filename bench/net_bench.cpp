// Networking figures: the pump's cost as closed sockets pile up in the source list (they are
// never removed), decoding a full receive buffer of UTF-8, and the round trip of one send and
// one receive through the worker threads and the pump over a local socket pair.
//   build/bench/net_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>

#include "net/net.h"

namespace {

// Completions of the round trip, counted on the main thread.
class Counter : public Object,
                public virtual c_IOnSendComplete,
                public virtual c_IOnReceiveComplete {
 public:
  void p_OnSendComplete(c_DataBuffer*, int, int, c_Socket*) override { ++sent; }
  void p_OnReceiveComplete(c_DataBuffer*, int, int count, c_Socket*) override { received += count; }
  int sent = 0;
  int received = 0;
};

gc_global<Counter*> g_counter;
gc_global<c_DataBuffer*> g_buffer;

void BM_PumpWithClosedSockets(benchmark::State& state) {
  kx_net_Init();
  for (int i = 0; i < state.range(0); ++i) gc_new<c_Socket>()->m_new("stream")->p_Close();
  for (auto _ : state) kx_asyncevent_UpdateAsyncEvents();
  state.counters["sockets"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PumpWithClosedSockets)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

void BM_PeekStringUtf8FullBuffer(benchmark::State& state) {
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(c_HttpRequest::kReceiveBytes, false);
  g_buffer = buffer;
  const std::string text = "OnlineScores{Player\xC3\xA9{12345{";  // a score reply, mostly ASCII
  for (int at = 0; at < buffer->length; ++at) buffer->data[at] = text[at % text.size()];
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer->p_PeekString(0, buffer->length, "utf8"));
  }
  state.SetBytesProcessed(state.iterations() * buffer->length);
  g_buffer = nullptr;
}
BENCHMARK(BM_PeekStringUtf8FullBuffer);

void BM_SendReceiveRoundTrip(benchmark::State& state) {
  kx_net_Init();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  const int both = c_Socket::kOpen | c_Socket::kConnected;
  c_Socket* a = gc_new<c_Socket>()->m_new2(gc_new<KXSocket>(fds[0], KXSocket::kStream), 1, both);
  c_Socket* b = gc_new<c_Socket>()->m_new2(gc_new<KXSocket>(fds[1], KXSocket::kStream), 1, both);
  g_counter = gc_new<Counter>();
  g_buffer = gc_new<c_DataBuffer>()->m_new(128, false);
  for (auto _ : state) {
    const int want = g_counter->received + 64;
    a->p_SendAsync(g_buffer, 0, 64, g_counter);
    b->p_ReceiveAsync(g_buffer, 64, 64, g_counter);
    while (g_counter->received < want) {
      kx_asyncevent_UpdateAsyncEvents();
      std::this_thread::yield();  // leave the cores to the workers
    }
  }
  a->p_Close();
  b->p_Close();
  g_counter = nullptr;
  g_buffer = nullptr;
}
BENCHMARK(BM_SendReceiveRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
