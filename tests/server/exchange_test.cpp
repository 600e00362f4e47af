// The real game against the real service, in one process on 127.0.0.1: the game's scrambler
// and the service's agree on every text, what the game sends is read and stored, and the
// service's answer, read back by the game, fills its three online boards.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "server/http/http_front.h"
#include "tests/game/play_fixture.h"
#include "tests/server/scores_client.h"

namespace {

class GameExchangeTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    store_ = scores::OpenSqliteStore((data / "scores.sqlite").string());
    service_ = std::make_unique<scores::Service>(*store_);
    scores::ServerOptions options;
    options.port = 0;
    options.threads = 2;
    http_ = std::make_unique<scores::HttpServer>(*service_, options, nullptr);
    std::string error;
    ASSERT_TRUE(http_->Bind(&error)) << error;
    thread_ = std::thread([this] { http_->Run(); });
    setenv("SLINGWARD_SCORE_HOST", ("127.0.0.1:" + std::to_string(http_->port())).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SLINGWARD_SCORE_HOST");
    if (http_) http_->Stop();
    if (thread_.joinable()) thread_.join();
    PlayTest::TearDown();
  }

  std::unique_ptr<scores::Store> store_;
  std::unique_ptr<scores::Service> service_;
  std::unique_ptr<scores::HttpServer> http_;
  std::thread thread_;
};

TEST_F(GameExchangeTest, BothScramblersAgreeOnEveryText) {
  const scores::Scrambler service(scores::kGameKeyword, scores::kGameNumber);
  std::mt19937 random(522);
  for (int round = 0; round < 200; ++round) {
    std::string text(1 + random() % 150, ' ');
    for (char& c : text) c = static_cast<char>(32 + random() % 95);  // printable, past 123 too
    SCOPED_TRACE(text);
    const std::string scrambled = kx_kova_Scramble(String(text.c_str())).ToUtf8();
    ASSERT_EQ(scrambled, service.Scramble(text));
    // Characters past 123 are not carried: they read back as whatever the running value
    // gives. Every other character comes back as it was.
    const std::optional<std::string> back = service.Unscramble(scrambled);
    ASSERT_TRUE(back);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] <= 123) {
        EXPECT_EQ((*back)[i], text[i]) << i;
      }
    }
  }
}

TEST_F(GameExchangeTest, WhatTheGameSendsIsStoredAndTheAnswerFillsItsOnlineBoards) {
  // Six players on every board already, so that all fifteen places are held.
  for (int b = 1; b <= 3; ++b) {
    for (int p = 0; p < 6; ++p) {
      const int kills = 10 * b + p;
      store_->Submit(OneScore(10 * b + p, "B" + std::to_string(b) + "P" + std::to_string(p), b,
                              50 * kills, kills));
    }
  }
  for (int j = 0; j < 16; ++j) kx_kova_KOVA_Username[j] = 0;
  const std::string name = "Ace Pilot";
  for (size_t j = 0; j < name.size(); ++j) kx_kova_KOVA_Username[j] = name[j] - 32;
  kx_kova_KOVA_UserIDA = 20260304;
  kx_kova_KOVA_UserIDB = 70809042;
  const int boards[][2] = {{1234, 20}, {0, 0}, {1620, 40}};
  for (int b = 1; b <= 3; ++b) {
    kx_kova_KOVA_Score[20 * b] = boards[b - 1][0];
    kx_kova_KOVA_Score[20 * b + 10] = boards[b - 1][1];
  }
  kx_kova_KOVA_OnlineBoard = 0;
  app->p_SendScores(0);
  ASSERT_EQ(kx_kova_KOVA_CanSend, 0);
  StepUntilAnswered(2500);  // about 5 s at most
  ASSERT_EQ(kx_kova_KOVA_CanSend, 1);

  const std::vector<scores::BoardTable> tables = store_->Tables();
  EXPECT_EQ(tables[0].players, 7);  // the game's board-1 score joined the six
  EXPECT_EQ(tables[1].players, 6);  // board 2 was never played
  EXPECT_EQ(tables[2].players, 7);
  EXPECT_EQ(tables[0].top[0].name, "Ace Pilot");
  EXPECT_EQ(tables[0].top[0].score, 1234);
  EXPECT_EQ(tables[0].top[0].kills, 20);
  EXPECT_EQ(tables[2].top[3].name, "Ace Pilot");  // behind 1750, 1700 and 1650

  EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 1);
  for (int b = 1; b <= 3; ++b) {
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(::testing::Message() << "board " << b << " place " << k);
      const scores::Place& place = tables[static_cast<size_t>(b - 1)].top[static_cast<size_t>(k)];
      EXPECT_EQ(kx_kova_KOVA_OnName[20 * b + k].ToUtf8(), place.name);
      EXPECT_EQ(kx_kova_KOVA_OnScore[20 * b + k], place.score);
    }
  }
}

}  // namespace
