// What the networking tests share: a fixture that starts the module, pumps the event loop with
// a full collection after every pump (so anything the sockets and their workers need must be
// reachable from a root), and leaves no socket or worker behind; and a bounded wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/net.h"
#include "tests/runtime/collector_fixture.h"

// Set while the fixture's pump runs: completion callbacks check that they run inside it.
inline bool g_in_pump = false;
inline std::thread::id g_main_thread;

class NetTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    kx_net_Init();
    g_main_thread = std::this_thread::get_id();
  }

  void TearDown() override {
    // Close every socket so its workers finish, then let them finish before the heap check.
    c_Stack3* sources = kx_asyncevent__sources;
    for (int i = 0; i < sources->p_Length2(); ++i) {
      if (auto* socket = dynamic_cast<c_Socket*>(sources->p_Get(i))) socket->p_Close();
    }
    EXPECT_TRUE(WaitFor([&] { return !AnyWorkerRunning(); }, 10)) << "a worker is still running";
    Pump();
    CollectorTest::TearDown();
  }

  // One pump, then a whole collection cycle.
  static void Pump() {
    g_in_pump = true;
    kx_asyncevent_UpdateAsyncEvents();
    g_in_pump = false;
    FinishCycle();
  }

  // Pumps every millisecond until done() holds or `seconds` have passed; whether it held.
  template <class Done>
  static bool PumpUntil(Done done, double seconds = 10) {
    return WaitFor(
        [&] {
          Pump();
          return done();
        },
        seconds);
  }

  template <class Done>
  static bool WaitFor(Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static bool AnyWorkerRunning() {
    c_Stack3* sources = kx_asyncevent__sources;
    for (int i = 0; i < sources->p_Length2(); ++i) {
      auto* socket = dynamic_cast<c_Socket*>(sources->p_Get(i));
      if (socket && (socket->m_rqueue->IsRunning() || socket->m_wqueue->IsRunning())) return true;
    }
    return false;
  }
};
