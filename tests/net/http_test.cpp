// The HTTP client against real servers on 127.0.0.1: normal and trickled responses, broken
// heads, failed connects, bodies cut inside a character, a reset connection, a head too long
// to send, requests with a body, opening or sending a request again while its exchange is in
// flight, and responses past their caps. Every completion must come from inside the pump, on
// the main thread, exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "tests/net/net_fixture.h"
#include "tests/support/string_print.h"
#include "tests/support/test_server.h"

namespace {

using Piece = TestServer::Piece;

// Records each completion: how often, and the request's status and text at that moment.
class Completion : public Object, public virtual c_IOnHttpRequestComplete {
 public:
  void p_OnHttpRequestComplete(c_HttpRequest* request) override {
    EXPECT_TRUE(g_in_pump) << "completion outside the pump";
    EXPECT_EQ(std::this_thread::get_id(), g_main_thread);
    ++calls;
    status = request->m_status;
    text = request->p_ResponseText();
    socket_open = request->m_socket && request->m_socket->p_IsOpen();
  }
  int calls = 0;
  int status = 0;
  String text;
  bool socket_open = true;
};

gc_global<c_HttpRequest*> g_request;
gc_global<Completion*> g_completion;

class HttpTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    g_completion = gc_new<Completion>();
  }
  void TearDown() override {
    NetTest::TearDown();
    g_request = nullptr;
    g_completion = nullptr;
  }

  // Sends a GET for the URL and pumps until it completes; then pumps a little more so that a
  // second completion would show.
  static void Get(const std::string& url) {
    g_request = gc_new<c_HttpRequest>()->m_new2("GET", url.c_str(), g_completion);
    g_request->p_Send();
    FinishRequest();
  }
  static void FinishRequest() {
    ASSERT_TRUE(PumpUntil([] { return g_completion->calls > 0; }, 20)) << "no completion";
    for (int i = 0; i < 50; ++i) Pump();
    EXPECT_EQ(g_completion->calls, 1);
    EXPECT_FALSE(g_completion->socket_open) << "a finished request closes its socket";
  }
  static std::string UrlOf(const TestServer& server, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  static int Status() { return g_completion->status; }
  static String Text() { return g_completion->text; }

  static void PumpFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }
};

const std::string kOkResponse = "HTTP/1.1 200 OK\r\nServer: test\r\n\r\nhello";

TEST_F(HttpTest, NormalResponse) {
  TestServer server;
  server.Serve({{kOkResponse, 0}});
  Get(UrlOf(server, "/a?b=1"));
  server.Join();
  EXPECT_EQ(server.received(), "GET //a?b=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(Status(), 200);
  EXPECT_EQ(Text(), String("hello"));
  EXPECT_EQ(g_request->m_bytesReceived, 5);
}

TEST_F(HttpTest, ResponseOneBytePerSend) {
  TestServer server;
  server.Serve(TestServer::OneBytePerPiece(kOkResponse, 2));
  Get(UrlOf(server));
  EXPECT_EQ(Status(), 200);
  EXPECT_EQ(Text(), String("hello"));
}

TEST_F(HttpTest, BrokenOrMissingHeadsFinishWithoutStatus) {
  const struct {
    const char* name;
    std::vector<Piece> script;
  } cases[] = {
      {"status line without reason phrase", {{"HTTP/1.0 200\r\n\r\nbody", 0}}},
      {"not HTTP", {{"HTTX/1.0 200 OK\r\n\r\nbody", 0}}},
      {"empty line first", {{"\r\nHTTP/1.0 200 OK\r\n\r\nbody", 0}}},
      {"closed in the middle of the head", {{"HTTP/1.1 200 OK\r\nServ", 0}}},
      {"closed before any byte", {}},
      {"head line longer than the receive buffer", {{std::string(20000, 'x'), 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_completion = gc_new<Completion>();
    TestServer server;
    server.Serve(c.script);
    Get(UrlOf(server));
    EXPECT_EQ(Status(), -1);
    EXPECT_EQ(Text(), String());
  }
}

TEST_F(HttpTest, FailedConnectsCallBackOnceWithoutStatus) {
  RefusingPort refusing;
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(refusing.port()) + "/",
      "http://nohost.invalid/Scores.php",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    g_completion = gc_new<Completion>();
    Get(url);
    EXPECT_EQ(Status(), -1);
    EXPECT_EQ(Text(), String());
  }
}

TEST_F(HttpTest, CharacterCutBetweenReceivesIsLost) {
  // "ab", then U+00E9 split across two receives, then "cd": the first piece stops before the
  // cut character and the second, starting with a continuation byte, decodes to nothing.
  TestServer server;
  server.Serve({{"HTTP/1.0 200 OK\r\n\r\n", 0},
                {"ab\xC3", 150},
                {"\xA9"
                 "cd",
                 150}});
  Get(UrlOf(server));
  EXPECT_EQ(Status(), 200);
  EXPECT_EQ(Text(), String("ab"));
  EXPECT_EQ(g_request->m_bytesReceived, 6);
}

TEST_F(HttpTest, BodyIsDecodedAsUtf8) {
  TestServer server;
  server.Serve({{"HTTP/1.0 404 Not Found\r\n\r\nOnlineScores{\xC3\xA9", 0}});
  Get(UrlOf(server));
  EXPECT_EQ(Status(), 404);
  const char16_t expected[] = u"OnlineScores{\u00E9";
  EXPECT_EQ(Text(), String(expected, 14));
}

TEST_F(HttpTest, SlowServerNeverBlocksThePump) {
  // Five pieces 600 ms apart. The pump must keep returning while the server is still between
  // pieces: every distinct count of pieces sent must be seen between two pumps.
  TestServer server;
  std::vector<Piece> script = {{"HTTP/1.1 200 OK\r\n\r\n", 0}};
  for (int i = 0; i < 4; ++i) script.push_back({"part" + std::to_string(i) + ";", 600});
  server.Serve(script);
  g_request = gc_new<c_HttpRequest>()->m_new2("GET", UrlOf(server).c_str(), g_completion);
  g_request->p_Send();
  std::vector<bool> seen(script.size() + 1, false);
  int pumps = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        ++pumps;
        if (g_completion->calls == 0) seen[server.pieces_sent()] = true;
        return g_completion->calls > 0;
      },
      20));
  for (size_t n = 1; n < script.size(); ++n) EXPECT_TRUE(seen[n]) << n << " pieces sent";
  EXPECT_GT(pumps, 100);
  EXPECT_EQ(Status(), 200);
  EXPECT_EQ(Text(), String("part0;part1;part2;part3;"));
}

TEST_F(HttpTest, AConnectionResetBeforeTheServerClosesItIsAFailure) {
  // The server resets the connection after part of the response: the receive fails (-1), which
  // ends the request once, as a failure. What had arrived may stop anywhere, in the middle of a
  // number too, and is not given as the response.
  const struct {
    const char* name;
    std::vector<Piece> script;
  } cases[] = {
      {"after part of the body", {{"HTTP/1.1 200 OK\r\n\r\nabc", 0}, {"", 200}}},
      {"in the middle of a number", {{"HTTP/1.0 200 OK\r\n\r\nOnlineScores{a{N0{15", 0}}},
      {"in the middle of the head", {{"HTTP/1.1 200 OK\r\nServ", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_completion = gc_new<Completion>();
    TestServer server;
    server.Serve(c.script, TestServer::Ending::kReset);
    Get(UrlOf(server));
    EXPECT_EQ(Status(), -1);
    EXPECT_EQ(Text(), String());
  }
}

TEST_F(HttpTest, HeadTooLongForTheSendBufferIsNotSent) {
  TestServer server;
  server.Serve({}, TestServer::Ending::kClose, TestServer::Reading::kUntilClosed);
  Get(UrlOf(server, "/" + std::string(5000, 'p')));
  server.Join();
  EXPECT_EQ(Status(), -1);
  EXPECT_EQ(server.received(), "") << "no part of the request goes out";
}

TEST_F(HttpTest, HeadThatJustFitsIsSent) {
  // Request line "GET //ppp... HTTP/1.0" CR LF, "Host: 127.0.0.1" CR LF, CR LF: 4096 bytes.
  const int fixed =
      static_cast<int>(std::string("GET // HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n").size());
  TestServer server;
  server.Serve({{kOkResponse, 0}});
  Get(UrlOf(server, "/" + std::string(c_HttpRequest::kHeadBytes - fixed, 'p')));
  server.Join();
  EXPECT_EQ(server.received().size(), static_cast<size_t>(c_HttpRequest::kHeadBytes));
  EXPECT_EQ(Status(), 200);
}

TEST_F(HttpTest, SendWithBody) {
  const struct {
    const char* name;
    const char* mime;
    const char* encoding;
    std::string head_lines;
    std::string body;
  } cases[] = {
      {"utf8 with type", "text/plain", "utf8", "Content-Type: text/plain\r\nContent-Length: 4\r\n",
       "a=\xC3\xA9"},
      {"ascii without type", "", "ascii", "Content-Length: 3\r\n", "a=\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_completion = gc_new<Completion>();
    TestServer server;
    server.Serve({{kOkResponse, 0}});
    g_request = gc_new<c_HttpRequest>()->m_new2("POST", UrlOf(server, "/s").c_str(), g_completion);
    const char16_t data[] = u"a=\u00E9";
    g_request->p_Send2(String(data, 3), c.mime, c.encoding);
    FinishRequest();
    server.Join();
    EXPECT_EQ(server.received(),
              "POST //s HTTP/1.0\r\nHost: 127.0.0.1\r\n" + c.head_lines + "\r\n" + c.body);
    EXPECT_EQ(Status(), 200);
  }
}

TEST_F(HttpTest, RequestCanBeOpenedAgain) {
  TestServer first, second;
  first.Serve({{"HTTP/1.0 201 Created\r\n\r\none", 0}});
  second.Serve({{"HTTP/1.0 202 Accepted\r\n\r\ntwo", 0}});
  Get(UrlOf(first));
  EXPECT_EQ(Status(), 201);
  g_completion = gc_new<Completion>();
  g_request->p_Open("GET", UrlOf(second).c_str(), g_completion);
  EXPECT_EQ(g_request->m_status, -1);
  EXPECT_EQ(g_request->p_ResponseText(), String());
  g_request->p_Send();
  FinishRequest();
  EXPECT_EQ(Status(), 202);
  EXPECT_EQ(Text(), String("two"));
}

TEST_F(HttpTest, OpeningAgainInFlightLeavesTheOldExchangeBehind) {
  // Server A answers only kLateMs after it has the request; before that the request is opened
  // again for server B. B's status line comes in two pieces, so its first part waits at the
  // front of the receive buffer while A's answer is due. Nothing of A's may reach the new
  // request, and A's connection must be closed.
  constexpr int kLateMs = 400;
  const struct {
    const char* name;
    int pump_before_send_ms;  // pumping between opening again and sending
  } cases[] = {
      {"sent at once", 0},
      {"sent after A's answer was due", 2 * kLateMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_completion = gc_new<Completion>();
    TestServer a, b;
    a.Serve({{"HTTP/1.0 500 Old\r\n\r\nold", kLateMs}}, TestServer::Ending::kWaitForClient);
    b.Serve({{"HTTP/1.1 20", 0}, {"0 OK\r\n\r\nfrom B", 2 * kLateMs}});
    g_request = gc_new<c_HttpRequest>()->m_new2("GET", UrlOf(a).c_str(), g_completion);
    g_request->p_Send();
    // Connected, and the head's send has completed: A has the request and is waiting.
    ASSERT_TRUE(PumpUntil([] {
      c_Socket* socket = g_request->m_socket;
      return socket->p_IsConnected() && socket->m_wqueue->Idle();
    }));
    // The receive into this buffer is still outstanding: a worker may write into it while
    // the connection is being closed, so the new request must read elsewhere.
    const c_DataBuffer* old_rbuf = g_request->m_rbuf;
    g_request->p_Open("GET", UrlOf(b).c_str(), g_completion);
    EXPECT_NE(g_request->m_rbuf, old_rbuf) << "the new request shares the old receive buffer";
    PumpFor(c.pump_before_send_ms);
    EXPECT_EQ(g_completion->calls, 0) << "the old exchange completed the new request";
    g_request->p_Send();
    FinishRequest();
    EXPECT_EQ(Status(), 200);
    EXPECT_EQ(Text(), String("from B"));
    a.Join();
    EXPECT_TRUE(a.client_closed()) << "the old connection was left open";
  }
}

TEST_F(HttpTest, SendingAgainInFlightClosesTheOldConnection) {
  // Sent twice without opening again, while the server still holds back its answer. The new
  // connection waits in the server's backlog, never served; the first must be closed, and its
  // late answer must not complete the request.
  constexpr int kLateMs = 400;
  TestServer server;
  server.Serve({{"HTTP/1.0 500 Old\r\n\r\nold", kLateMs}}, TestServer::Ending::kWaitForClient);
  g_request = gc_new<c_HttpRequest>()->m_new2("GET", UrlOf(server).c_str(), g_completion);
  g_request->p_Send();
  ASSERT_TRUE(PumpUntil([] {
    c_Socket* socket = g_request->m_socket;
    return socket->p_IsConnected() && socket->m_wqueue->Idle();
  }));
  g_request->p_Send();
  PumpFor(2 * kLateMs);
  EXPECT_EQ(g_completion->calls, 0) << "the old exchange completed the request";
  server.Join();
  EXPECT_TRUE(server.client_closed()) << "the old connection was left open";
}

// A response head of exactly `bytes` bytes (at least a few dozen): the status line, lines of
// filler, each well inside one receive, and the empty line.
std::string HeadOf(size_t bytes) {
  const std::string status_line = "HTTP/1.1 200 OK\r\n", filler = "X-Fill: ", end = "\r\n";
  std::string head = status_line;
  while (head.size() + end.size() < bytes) {
    const size_t left = bytes - end.size() - head.size();
    const size_t line = left > 2000 ? 1000 : left;
    head += filler + std::string(line - filler.size() - end.size(), 'f') + end;
  }
  return head + end;
}

// The characters of the response head lines the request holds.
size_t HeadKept() {
  size_t kept = 0;
  c_StringStack* header = g_request->m_header;
  for (int i = 0; i < header->p_Length2(); ++i) kept += header->p_Get(i).Length();
  return kept;
}

TEST_F(HttpTest, ResponsesPastTheirCapsFinishWithoutStatus) {
  // A response past a cap ends with status -1, keeps nothing, and is closed by the client: the
  // servers of the finite ones wait for that, the endless ones stop sending when it happens.
  const size_t head_cap = c_HttpRequest::kMaxResponseHeadBytes;
  const size_t body_cap = c_HttpRequest::kMaxResponseBodyBytes;
  const std::string ok_head = "HTTP/1.1 200 OK\r\n\r\n";
  std::string filler_lines;
  for (int i = 0; i < 64; ++i) filler_lines += "X-Fill: ffffffff\r\n";
  using Ending = TestServer::Ending;
  const struct {
    const char* name;
    std::vector<Piece> script;
    Ending ending;
    int status;
    std::string text;
  } cases[] = {
      {"head at the cap", {{HeadOf(head_cap) + "ok", 0}}, Ending::kClose, 200, "ok"},
      {"head one byte past the cap",
       {{HeadOf(head_cap + 1) + "ok", 0}},
       Ending::kWaitForClient,
       -1,
       ""},
      {"endless head without an empty line",
       {{"HTTP/1.1 200 OK\r\n", 0}, {filler_lines, 0, TestServer::kEndless}},
       Ending::kClose,
       -1,
       ""},
      {"body at the cap",
       {{ok_head + std::string(body_cap, 'b'), 0}},
       Ending::kClose,
       200,
       std::string(body_cap, 'b')},
      {"body one byte past the cap",
       {{ok_head + std::string(body_cap + 1, 'b'), 0}},
       Ending::kWaitForClient,
       -1,
       ""},
      {"endless body",
       {{ok_head, 0}, {std::string(4096, 'b'), 0, TestServer::kEndless}},
       Ending::kClose,
       -1,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_completion = gc_new<Completion>();
    TestServer server;
    server.Serve(c.script, c.ending);
    Get(UrlOf(server));
    server.Join();
    EXPECT_EQ(Status(), c.status);
    // A megabyte of text is no failure message: its length is.
    EXPECT_TRUE(Text() == String(c.text.c_str()))
        << Text().Length() << " characters, expected " << c.text.size();
    EXPECT_LE(static_cast<size_t>(g_request->m_bytesReceived), body_cap);
    EXPECT_LE(HeadKept(), head_cap);
    if (c.status == -1) {
      EXPECT_TRUE(server.client_closed()) << "the client left it open";
    }
  }
}

}  // namespace
