// The boards on the web: the ordered blocks the ranks live in against a plain sorted list, the
// escaping of names, and slingward-scores on 127.0.0.1 over SQLite and PostgreSQL answering the
// API and the pages as tables of requests (ranks and pages across ties, offsets past the end,
// limits out of range, unknown parameters and players, a name with markup and quotes), never
// showing an identity, and following new scores, removals and a second service on one database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/http/http_front.h"
#include "server/service.h"
#include "server/store/store.h"
#include "server/web/ordered_blocks.h"
#include "server/web/ranks.h"
#include "server/web/web.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using scores::web::Shown;

// ---------------------------------------------------------------------------------------------
// The ordered blocks against std::set, through enough inserts and removals to split and drop
// many blocks.

struct IntLess {
  bool operator()(int a, int b) const { return a < b; }
};

TEST(OrderedBlocks, PlacesAndItemsMatchASortedSetThroughInsertsAndRemovals) {
  scores::web::OrderedBlocks<int, IntLess> blocks;
  std::set<int> reference;
  for (int i = 0; i < 3000; ++i) {  // a filled start, as a board read whole is
    blocks.Append(i * 4);
    reference.insert(i * 4);
  }
  std::mt19937 random(522);
  for (int step = 0; step < 40000; ++step) {
    const int value = static_cast<int>(random() % 20000);
    if (random() % 3 == 0) {
      ASSERT_EQ(blocks.Erase(value), reference.erase(value) == 1) << value;
    } else {
      ASSERT_EQ(blocks.Insert(value), reference.insert(value).second) << value;
    }
    if (step % 1000 != 0) continue;
    ASSERT_EQ(blocks.size(), reference.size());
    size_t place = 0;
    for (const int v : reference) {
      ASSERT_EQ(blocks.At(place), v) << place;
      ASSERT_EQ(blocks.PlaceOf(v), place) << v;
      ++place;
    }
    std::vector<int> walked;
    blocks.ForEach(place / 2, 700, [&](size_t, int v) { walked.push_back(v); });
    const auto from = std::next(reference.begin(), static_cast<long>(place / 2));
    const std::vector<int> expected(
        from, std::next(from, std::min<long>(700, std::distance(from, reference.end()))));
    ASSERT_EQ(walked, expected);
    ASSERT_EQ(blocks.PlaceOf(20001), blocks.kNone);
    ASSERT_EQ(blocks.LowerBound(-1), 0u);
    ASSERT_EQ(blocks.LowerBound(20001), blocks.size());
  }
  while (!reference.empty()) {  // emptied, then filled again from nothing
    ASSERT_TRUE(blocks.Erase(*reference.begin()));
    reference.erase(reference.begin());
  }
  EXPECT_TRUE(blocks.empty());
  EXPECT_TRUE(blocks.Insert(7));
  EXPECT_EQ(blocks.PlaceOf(7), 0u);
}

// ---------------------------------------------------------------------------------------------
// Escaping: markup is never itself in a page, nor in JSON where a page might embed it.

TEST(WebEscaping, NamesAreTextInPagesAndJson) {
  const struct {
    std::string name, html, json;
  } cases[] = {
      {"Ann", "Ann", "Ann"},
      {"<script>", "&lt;script&gt;", "\\u003cscript\\u003e"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d", "a\\\"b'c\\u0026d"},
      {"back\\slash", "back\\slash", "back\\\\slash"},
      {std::string("tab\there\x01"), "tab&#xFFFD;here&#xFFFD;", "tab\\u0009here\\u0001"},
      {"caf\xe9", "caf&#xE9;", "caf\\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scores::web::HtmlText(c.name), c.html);
    EXPECT_EQ(scores::web::JsonText(c.name), c.json);
  }
}

TEST(WebEscaping, TheVerifiedMarkShowsFromItsOneField) {
  Shown entry{1, 3, "0123456789abcdef", "<i>Ann</i>", 500, 10, 1767225600000000, false};
  const std::string plain = scores::web::EntryRow(entry, false);
  EXPECT_EQ(plain.find("verified"), std::string::npos);
  EXPECT_NE(plain.find("&lt;i&gt;Ann&lt;/i&gt;"), std::string::npos) << plain;
  EXPECT_NE(scores::web::EntryJson(entry).find("\"verified\":false"), std::string::npos);
  entry.verified = true;
  EXPECT_NE(scores::web::EntryRow(entry, false).find("class=\"verified\""), std::string::npos);
  EXPECT_NE(scores::web::EntryJson(entry).find("\"verified\":true"), std::string::npos);
  EXPECT_NE(scores::web::EntryJson(entry).find("\"when\":\"2026-01-01T00:00:00Z\""),
            std::string::npos);
  // A name of spaces alone would leave its link empty: the page says so instead.
  entry.name = "   ";
  EXPECT_NE(scores::web::EntryRow(entry, false).find(">(no name)</a>"), std::string::npos);
  EXPECT_NE(scores::web::EntryJson(entry).find("\"name\":\"   \""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The service on both stores.

// Board 1, in the order it ranks: a tie on score broken by time, and a tie on score and time
// broken by identity; the name with markup and quotes leads.
constexpr const char* kMarkupName = "<script>'\"&";
struct Seeded {
  int player;  // PlayerIdentity(player)
  int board;
  const char* name;
  int score, kills;
  long long achieved;
};
const Seeded kSeeded[] = {
    {1, 1, "Alpha", 500, 5, 1000},     {2, 1, "Bravo", 500, 6, 900}, {3, 1, "Charlie", 500, 7, 900},
    {4, 1, kMarkupName, 700, 1, 2000}, {5, 1, "Echo", 100, 1, 1},    {1, 2, "Alpha", 300, 3, 5},
};
const std::vector<std::string> kBoard1 = {kMarkupName, "Bravo", "Charlie", "Alpha", "Echo"};

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

struct Listed {
  std::vector<int> ranks;
  std::vector<std::string> names;  // as JSON writes them
  std::vector<std::string> players;
};

Listed Entries(const std::string& json) {
  static const std::regex entry(
      R"re(\{"rank":(\d+),"player":"([0-9a-f]{16})","name":"((?:[^"\\]|\\.)*)","score":)re");
  Listed listed;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry);
       it != std::sregex_iterator(); ++it) {
    listed.ranks.push_back(std::stoi((*it)[1]));
    listed.players.push_back((*it)[2]);
    listed.names.push_back((*it)[3]);
  }
  return listed;
}

std::string JsonName(const std::string& name) { return scores::web::JsonText(name); }

std::vector<std::string> JsonNames(std::vector<std::string> names) {
  for (std::string& n : names) n = JsonName(n);
  return names;
}

class WebService : public ::testing::TestWithParam<Backend> {
 protected:
  WebService() : database_(GetParam()) {
    scores::OpenStore(database_.db());  // the schema
    for (const Seeded& s : kSeeded) {
      database_.Execute("INSERT INTO best (player, board, name, score, kills, achieved) VALUES (" +
                        Quoted(PlayerIdentity(s.player)) + ", " + std::to_string(s.board) + ", " +
                        Quoted(s.name) + ", " + std::to_string(s.score) + ", " +
                        std::to_string(s.kills) + ", " + std::to_string(s.achieved) + ")");
    }
  }

  // Waits (up to 10 s) until the page of board 1 at `target` lists `names`; the last answer.
  static std::string WaitForBoard(int port, const std::string& target,
                                  const std::vector<std::string>& names) {
    std::string body;
    for (int i = 0; i < 500; ++i) {
      body = Get(port, target).body;
      if (Entries(body).names == JsonNames(names)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return body;
  }

  TestDatabase database_;
};

TEST_P(WebService, ApiAnswersAsTabled) {
  ScoresProcess service(database_.db());
  WaitForBoard(service.port(), "/api/boards/1", kBoard1);
  const struct {
    std::string target;
    int status;
    std::vector<int> ranks;  // of the entries listed, for a 200 with entries
    std::vector<std::string> names;
  } cases[] = {
      {"/api/boards/1", 200, {1, 2, 3, 4, 5}, kBoard1},
      {"/api/boards/1?limit=2", 200, {1, 2}, {kMarkupName, "Bravo"}},
      {"/api/boards/1?offset=1&limit=3", 200, {2, 3, 4}, {"Bravo", "Charlie", "Alpha"}},
      {"/api/boards/1?limit=3&offset=2", 200, {3, 4, 5}, {"Charlie", "Alpha", "Echo"}},
      {"/api/boards/1?offset=4", 200, {5}, {"Echo"}},
      {"/api/boards/1?offset=5", 200, {}, {}},
      {"/api/boards/1?offset=1000000000&limit=100", 200, {}, {}},
      {"/api/boards/1?limit=1", 200, {1}, {kMarkupName}},
      {"/api/boards/2", 200, {1}, {"Alpha"}},
      {"/api/boards/3", 200, {}, {}},
      {"/api/boards/1?limit=0", 400, {}, {}},
      {"/api/boards/1?limit=101", 400, {}, {}},
      {"/api/boards/1?limit=-1", 400, {}, {}},
      {"/api/boards/1?limit=", 400, {}, {}},
      {"/api/boards/1?limit=1x", 400, {}, {}},
      {"/api/boards/1?limit=99999999999999999999999", 400, {}, {}},
      {"/api/boards/1?offset=1000000001", 400, {}, {}},
      {"/api/boards/1?offset=%", 400, {}, {}},
      {"/api/boards/1?offset=1&offset=2", 400, {}, {}},
      {"/api/boards/1?sort=name", 400, {}, {}},
      {"/api/boards/1?&limit=1", 400, {}, {}},
      {"/api/boards?limit=1", 400, {}, {}},
      {"/api/boards/0", 404, {}, {}},
      {"/api/boards/4", 404, {}, {}},
      {"/api/boards/01", 404, {}, {}},
      {"/api/players/0123456789abcdef", 404, {}, {}},
      {"/api/players/" + PlayerIdentity(2), 404, {}, {}},  // an identity is no public id
      {"/api/players/x", 404, {}, {}},
      {"/api/nothing", 404, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpAnswer a = Get(service.port(), c.target);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_NE(a.head.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(a.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    EXPECT_NE(a.head.find("Cache-Control: max-age=1\r\n"), std::string::npos);
    EXPECT_NE(a.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    if (c.status != 200) {
      EXPECT_NE(a.body.find("\"error\":"), std::string::npos) << a.body;
      continue;
    }
    const Listed listed = Entries(a.body);
    EXPECT_EQ(listed.ranks, c.ranks) << a.body;
    EXPECT_EQ(listed.names, JsonNames(c.names));
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(a.body.find(PlayerIdentity(p)), std::string::npos);
  }

  // The boards' summary: names, players, and their tops.
  const std::string boards = Get(service.port(), "/api/boards").body;
  EXPECT_NE(boards.find("{\"board\":1,\"name\":\"Easy\",\"players\":5,\"top\":["),
            std::string::npos)
      << boards;
  EXPECT_NE(boards.find("{\"board\":2,\"name\":\"Normal\",\"players\":1,"), std::string::npos);
  EXPECT_NE(boards.find("{\"board\":3,\"name\":\"Hard\",\"players\":0,\"top\":[]}"),
            std::string::npos);
  EXPECT_EQ(Entries(boards).ranks, (std::vector<int>{1, 2, 3, 4, 5, 1}));

  // A player by the public id the board lists: their place and neighbours on each board.
  const Listed board1 = Entries(Get(service.port(), "/api/boards/1").body);
  const std::string bravo = Get(service.port(), "/api/players/" + board1.players[1]).body;
  EXPECT_NE(bravo.find("\"boards\":[{\"board\":1,\"name\":\"Easy\",\"rank\":2,"), std::string::npos)
      << bravo;
  EXPECT_EQ(Entries(bravo).names, JsonNames({kMarkupName, "Bravo", "Charlie", "Alpha", "Echo"}));
  const std::string alpha = Get(service.port(), "/api/players/" + board1.players[3]).body;
  EXPECT_NE(alpha.find("{\"board\":1,\"name\":\"Easy\",\"rank\":4,"), std::string::npos) << alpha;
  EXPECT_NE(alpha.find("{\"board\":2,\"name\":\"Normal\",\"rank\":1,"), std::string::npos);
  EXPECT_NE(alpha.find("\"above\":[],\"entry\":{\"rank\":1,"), std::string::npos);  // alone on 2
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(alpha.find(PlayerIdentity(p)), std::string::npos);
  // Each public id is the player's own, and the same on every board and every answer.
  EXPECT_EQ(std::set<std::string>(board1.players.begin(), board1.players.end()).size(), 5u);
  EXPECT_EQ(Entries(Get(service.port(), "/api/boards/2").body).players[0], board1.players[3]);
}

TEST_P(WebService, PagesAnswerAsTabledAndEscapeNames) {
  ScoresProcess service(database_.db());
  WaitForBoard(service.port(), "/api/boards/1", kBoard1);
  const std::string bravo = Entries(Get(service.port(), "/api/boards/1").body).players[1];
  const struct {
    std::string target;
    int status;
    std::vector<std::string> shown;  // in the body, in this order
  } cases[] = {
      {"/",
       200,
       {"<title>Easy board - ", "aria-current=\"page\">Easy", "&lt;script&gt;&#39;&quot;&amp;",
        "Bravo", "Charlie", "Alpha", "Echo"}},
      {"/boards/1?page=1",
       200,
       {"5 players, best first. Page 1 of 1.", "<th scope=\"col\" class=\"n\">Rank</th>"}},
      {"/boards/2", 200, {"aria-current=\"page\">Normal", "Alpha"}},
      {"/boards/3", 200, {"0 players", "No scores yet."}},
      {"/boards/1?page=2", 404, {"has 1 page."}},
      {"/boards/1?page=0", 400, {}},
      {"/boards/1?page=x", 400, {}},
      {"/boards/1?p=1", 400, {}},
      {"/boards/4", 404, {}},
      {"/players/" + bravo,
       200,
       {"<h1>Bravo</h1>", "Easy: rank 2, 500 points", "&lt;script&gt;", "class=\"mine\"", "Charlie",
        "Alpha", "Echo", "/boards/1?page=1"}},
      {"/players/" + bravo + "?x=1", 400, {}},
      {"/players/" + PlayerIdentity(2), 404, {}},
      {"/search?name=br", 200, {"value=\"br\"", "Bravo"}},
      {"/search?name=%3CSCR", 200, {"value=\"&lt;SCR\"", "&lt;script&gt;&#39;&quot;&amp;"}},
      {"/search?name=A+l", 200, {"No name begins with \"A l\"."}},
      {"/search?name=", 200, {"Type the beginning of a name"}},
      {"/search?name=abcdefghijklmn", 400, {"at most 13"}},
      {"/search?name=%0a", 400, {}},
      {"/search?q=a", 400, {}},
      {"/search?name=a&name=b", 400, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpAnswer a = Get(service.port(), c.target);
    EXPECT_EQ(a.status, c.status);
    EXPECT_NE(a.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(a.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    // No script of any kind: the policy allows none, and no page holds one.
    EXPECT_NE(a.head.find("Content-Security-Policy: default-src 'none'; style-src 'self';"),
              std::string::npos);
    EXPECT_EQ(a.head.find("script-src"), std::string::npos);
    EXPECT_EQ(a.body.find("<script"), std::string::npos);
    EXPECT_NE(a.body.find("<html lang=\"en\">"), std::string::npos);
    size_t at = 0;
    for (const std::string& text : c.shown) {
      const size_t found = a.body.find(text, at);
      EXPECT_NE(found, std::string::npos) << text << "\n" << a.body;
      if (found != std::string::npos) at = found + text.size();
    }
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(a.body.find(PlayerIdentity(p)), std::string::npos);
  }
  // Searches find names in any case, each entry with its board and rank.
  const std::string found = Get(service.port(), "/search?name=ALPHA").body;
  EXPECT_NE(found.find("<td>Easy</td><td class=\"n\">4</td>"), std::string::npos) << found;
  EXPECT_NE(found.find("<td>Normal</td><td class=\"n\">1</td>"), std::string::npos);

  const HttpAnswer css = Get(service.port(), "/static/style.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_NE(css.head.find("Content-Type: text/css"), std::string::npos);
  const HttpAnswer icon = Get(service.port(), "/static/icon.png");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(Get(service.port(), "/static/icon.png?v=1").status, 400);
  EXPECT_EQ(Get(service.port(), "/static/other.png").status, 404);
}

TEST_P(WebService, ManyPlayersArePagedInFifties) {
  for (int p = 100; p < 223; ++p) {  // 123 more: three pages of 50 with the 5 seeded
    database_.Execute("INSERT INTO best (player, board, name, score, kills, achieved) VALUES (" +
                      Quoted(PlayerIdentity(p)) + ", 1, 'P" + std::to_string(p) + "', " +
                      std::to_string(50 + p % 7) + ", 1, " + std::to_string(p) + ")");
  }
  ScoresProcess service(database_.db());
  std::string last;
  for (int i = 0;
       i < 500 &&
       Entries(last = Get(service.port(), "/api/boards/1?offset=127").body).ranks.size() != 1;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string page3 = Get(service.port(), "/boards/1?page=3").body;
  EXPECT_NE(page3.find("128 players, best first. Page 3 of 3."), std::string::npos) << page3;
  EXPECT_NE(page3.find("ranks 101 to 128"), std::string::npos);
  EXPECT_NE(page3.find("<a rel=\"prev\" href=\"/boards/1?page=2\">"), std::string::npos);
  EXPECT_EQ(page3.find("rel=\"next\""), std::string::npos);
  const std::string page2 = Get(service.port(), "/boards/1?page=2").body;
  EXPECT_NE(page2.find("ranks 51 to 100"), std::string::npos);
  EXPECT_NE(page2.find("<a rel=\"next\" href=\"/boards/1?page=3\">"), std::string::npos);
  // The API's pages and ranks agree with the database's own order.
  const auto order = database_.Query(
      "SELECT name FROM best WHERE board = 1 ORDER BY score DESC, achieved, player");
  std::vector<std::string> expected;
  for (size_t i = 50; i < 150 && i < order.size(); ++i) expected.push_back(order[i][0]);
  const Listed listed = Entries(Get(service.port(), "/api/boards/1?offset=50&limit=100").body);
  EXPECT_EQ(listed.names, JsonNames(expected));
  ASSERT_FALSE(listed.ranks.empty());
  EXPECT_EQ(listed.ranks.front(), 51);
  EXPECT_EQ(listed.ranks.back(), 128);
}

TEST_P(WebService, NewScoresAndRemovalsReachEveryServiceOnTheDatabase) {
  ScoresProcess first(database_.db());
  ScoresProcess second(database_.db());
  WaitForBoard(first.port(), "/api/boards/1", kBoard1);
  WaitForBoard(second.port(), "/api/boards/1", kBoard1);
  // Echo improves through the game's own request to the first service; the second follows.
  ASSERT_EQ(Get(first.port(), SubmissionTarget(OneScore(5, "Echo", 1, 600, 9))).status, 200);
  const std::vector<std::string> improved = {kMarkupName, "Echo", "Bravo", "Charlie", "Alpha"};
  for (const int port : {first.port(), second.port()}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(Entries(WaitForBoard(port, "/api/boards/1", improved)).names, JsonNames(improved));
  }
  // A new player, and a score equal to a held one, which ranks after it (the later).
  ASSERT_EQ(Get(second.port(), SubmissionTarget(OneScore(6, "Foxtrot", 1, 500, 10))).status, 200);
  const std::vector<std::string> joined = {kMarkupName, "Echo",  "Bravo",
                                           "Charlie",   "Alpha", "Foxtrot"};
  EXPECT_EQ(Entries(WaitForBoard(first.port(), "/api/boards/1", joined)).names, JsonNames(joined));
  // The operator removes the leader: every service moves everyone up.
  auto store = scores::OpenStore(database_.db());
  EXPECT_EQ(store->Remove(PlayerIdentity(4), 1), 1);
  const std::vector<std::string> removed = {"Echo", "Bravo", "Charlie", "Alpha", "Foxtrot"};
  for (const int port : {first.port(), second.port()}) {
    SCOPED_TRACE(port);
    const std::string body = WaitForBoard(port, "/api/boards/1", removed);
    EXPECT_EQ(Entries(body).names, JsonNames(removed));
    EXPECT_EQ(Entries(body).ranks, (std::vector<int>{1, 2, 3, 4, 5}));
  }
  // Both services show the same public ids: the key is the database's.
  EXPECT_EQ(Entries(Get(first.port(), "/api/boards/1").body).players,
            Entries(Get(second.port(), "/api/boards/1").body).players);
  // The log names no identity, whatever was asked.
  const ProcessResult stopped = first.Stop();
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(stopped.err.find(PlayerIdentity(p)), std::string::npos);
}

TEST_P(WebService, RanksFollowForgottenChangesByReadingTheBoardWhole) {
  auto store = scores::OpenStore(database_.db());
  scores::web::Ranks ranks(*store, {.refresh_ms = 0, .log = [](std::string_view) {}});
  ASSERT_TRUE(ranks.Sync());
  ASSERT_TRUE(ranks.Ready());
  EXPECT_EQ(ranks.Page(1, 0, 10).players, 5);
  const int64_t before = store->ChangeNumbers()[0];
  // Two changes, the first of them forgotten before this service reads them: it cannot follow
  // them one by one, and reads the board whole.
  store->Submit(OneScore(5, "Echo", 1, 800, 9));
  store->Submit(OneScore(7, "Golf", 1, 50, 1));
  EXPECT_EQ(store->ChangeNumbers()[0], before + 2);
  const auto changes = store->Changes(1, before, 10);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].player, PlayerIdentity(5));
  ASSERT_TRUE(changes[0].entry.has_value());
  EXPECT_EQ(changes[0].entry->score, 800);
  // Forgotten a bounded number at a time, the oldest first.
  EXPECT_EQ(store->ForgetChanges(1, before + 1, 2), 2);
  EXPECT_EQ(store->ForgetChanges(1, before + 1, 100), before - 1);
  EXPECT_EQ(store->ForgetChanges(1, before + 1, 100), 0);
  ASSERT_EQ(store->Changes(1, before, 10).size(), 1u);
  ASSERT_TRUE(ranks.Sync());
  std::vector<std::string> names;
  for (const Shown& s : ranks.Page(1, 0, 10).entries) names.push_back(s.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Echo", kMarkupName, "Bravo", "Charlie", "Alpha", "Golf"}));
  // A removal is a change with no entry.
  store->Ban(PlayerIdentity(7));
  const auto removal = store->Changes(1, before + 2, 10);
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_FALSE(removal[0].entry.has_value());
  ASSERT_TRUE(ranks.Sync());
  EXPECT_EQ(ranks.Page(1, 0, 10).players, 6 - 1);
  EXPECT_TRUE(ranks.Search("golf", 10).empty());
  EXPECT_EQ(ranks.Player(ranks.PublicId(PlayerIdentity(5)))[0].entry.rank, 1);
}

// Queries from several threads while the ranks follow a stream of new scores: every page they
// see is in rank order with consecutive ranks, and at the end the ranks are the database's.
TEST_P(WebService, QueriesWhileFollowingSeeWholeBoards) {
  auto store = scores::OpenStore(database_.db());
  scores::web::Ranks ranks(*store, {.refresh_ms = 0, .log = [](std::string_view) {}});
  ASSERT_TRUE(ranks.Sync());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, seen{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      for (int i = 0; (!done || i < 20) && i < 200000; ++i) {
        const scores::web::BoardView v = ranks.Page(1, static_cast<size_t>(i % 40), 20);
        for (size_t k = 1; k < v.entries.size(); ++k) {
          const Shown &a = v.entries[k - 1], &b = v.entries[k];
          if (b.rank != a.rank + 1 || b.score > a.score ||
              (b.score == a.score && b.achieved < a.achieved)) {
            ++bad;
          }
        }
        if (r == 0 && !v.entries.empty()) {
          const auto mine = ranks.Player(v.entries.back().player);
          if (!mine.empty() && mine[0].entry.player != v.entries.back().player) ++bad;
        }
        if (r == 2) ranks.Search("p", 50);
        ++seen;
      }
    });
  }
  for (int i = 0; i < 500 && seen < 3; ++i) {  // the readers under way (10 s at most)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int round = 0; round < 20; ++round) {
    std::vector<scores::Submission> batch;
    for (int p = 0; p < 10; ++p) {
      batch.push_back(OneScore(300 + (round * 7 + p * 13) % 60, "P" + std::to_string(p), 1,
                               100 + (round * 31 + p * 17) % 900, 10));
    }
    store->SubmitAll(batch);
    if (round == 10) store->Remove(PlayerIdentity(4), 0);
    ASSERT_TRUE(ranks.Sync());
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GE(seen, 60);
  const auto order = database_.Query(
      "SELECT name, score FROM best WHERE board = 1 ORDER BY score DESC, achieved, player");
  const scores::web::BoardView all = ranks.Page(1, 0, 100);
  ASSERT_EQ(all.entries.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(all.entries[i].name, order[i][0]) << i;
    EXPECT_EQ(std::to_string(all.entries[i].score), order[i][1]) << i;
  }
}

// The front in this process, on one I/O thread and a port the system chooses: the web's
// answers come through it, and nothing else is the web's.
TEST_P(WebService, TheFrontAnswersFromTheRanksItIsGiven) {
  auto store = scores::OpenStore(database_.db());
  scores::web::Ranks ranks(*store, {.refresh_ms = 0, .log = [](std::string_view) {}});
  ASSERT_TRUE(ranks.Sync());
  scores::ServiceOptions service_options;
  service_options.refresh_ms = 0;
  scores::Service service(*store, service_options);
  scores::ServerOptions options;
  options.port = 0;
  options.io_threads = 1;
  options.ranks = &ranks;
  scores::HttpServer server(service, options, nullptr);
  std::string error;
  ASSERT_TRUE(server.Bind(&error)) << error;
  ASSERT_NE(server.port(), 0);
  std::thread running([&] { server.Run(); });
  EXPECT_EQ(Entries(Get(server.port(), "/api/boards/1").body).names, JsonNames(kBoard1));
  EXPECT_EQ(Get(server.port(), "/boards/1").status, 200);
  EXPECT_EQ(Get(server.port(), "/apiboards").status, 404);
  EXPECT_EQ(Get(server.port(), "/Scores.php?Game=0522").status, 200);
  server.Stop();
  running.join();
}

INSTANTIATE_TEST_SUITE_P(Backends, WebService,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
