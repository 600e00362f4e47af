// The save record against a model of it built in the test (tests/support/save_record.h), on
// the headless host, whose state file lies in the test's temporary folder: the exact text a
// state saves as, every slot read back, each damaged section falling back on its own, and the
// identity and name texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/kova/headless_kova.h"
#include "tests/support/save_record.h"

namespace {

constexpr int kGame = 522;
// The defaults every load starts from: option slot and value.
constexpr int kDefaults[][2] = {{0, 7}, {1, 7}, {11, 1}, {12, 1}, {21, 0}, {22, 0}};

class SaveTest : public KovaHeadlessTest {
 protected:
  void SetUp() override {
    KovaHeadlessTest::SetUp();
    game->SetClockStart(123456);
    game->SetDate(2026, 3, 4, 7, 8, 9);
    StartFramework();
    kx_kova_SetGameNumber(kGame);
  }

  std::string StatePath() const { return (folder / ".tandemstate").string(); }
  std::string ReadState() const {
    std::ifstream in(StatePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteState(const std::string& text) const {
    std::ofstream(StatePath(), std::ios::binary | std::ios::trunc) << text;
  }

  // A record of varied values that loading keeps as they are: slot 6 holds the game number,
  // the margin (21) is not positive and screenshot mode (23) is off.
  static SaveRecordModel Varied(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> small(-50, 5000);
    SaveRecordModel m;
    for (int& v : m.options) v = small(random);
    m.options[6] = kGame;
    m.options[21] = -3;
    m.options[23] = 0;
    for (int j = 0; j < SaveRecordModel::kName; ++j) m.name[j] = (j * 7 + 33) % 91;
    m.id_a = 20250607;
    m.id_b = 235959999;
    for (int& s : m.scores) s = small(random);
    m.scores[100] = INT32_MAX;  // sums wrap at 32 bits
    m.scores[101] = INT32_MIN;
    return m;
  }

  // The current state against a model, slot by slot.
  static void ExpectState(const SaveRecordModel& m) {
    for (int i = 0; i < SaveRecordModel::kOptions; ++i) {
      ASSERT_EQ(kx_kova_KOVA_Set[i], m.options[i]) << "option " << i;
    }
    for (int j = 0; j < SaveRecordModel::kName; ++j) {
      ASSERT_EQ(kx_kova_KOVA_Username[j], m.name[j]) << "name " << j;
    }
    EXPECT_EQ(kx_kova_KOVA_UserIDA, m.id_a);
    EXPECT_EQ(kx_kova_KOVA_UserIDB, m.id_b);
    for (int s = 0; s < SaveRecordModel::kScores; ++s) {
      ASSERT_EQ(kx_kova_KOVA_Score[s], m.scores[s]) << "score " << s;
    }
  }

  // The state a fresh start has before any record is read, with the identity it makes.
  static void ResetState() {
    kx_kova_Init();
    kx_kova_SetGameNumber(kGame);
  }
  // The identity a fresh start makes at the host's date and clock: 2026-03-04 07:08:09 and
  // a random part from the clock-seeded generator.
  int FreshIdentityB() const {
    uint32_t s = static_cast<uint32_t>(game->Millisecs());
    for (int i = 0; i < 22; ++i) s = s * 1664525u + 1013904223u;
    const float u = static_cast<float>(s >> 8) / 16777216.0f;
    return 70809000 + static_cast<int>(u * 999.99f);
  }
};

TEST_F(SaveTest, AFreshStartSavesTheWholeRecordAndEverySlotComesBack) {
  kx_kova_Load();  // no state file: defaults and a fresh identity
  EXPECT_EQ(kx_kova_KOVA_UserIDA, 20260304);
  EXPECT_EQ(kx_kova_KOVA_UserIDB, FreshIdentityB());
  kx_kova_Save();
  const std::string fresh = ReadState();
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '|'), 10534);
  EXPECT_EQ(fresh.back(), '|');
  SaveRecordModel read;
  ASSERT_TRUE(ReadSaveRecord(fresh, &read));
  EXPECT_EQ(read.options[6], kGame);
  for (const auto& d : kDefaults) EXPECT_EQ(read.options[d[0]], d[1]) << d[0];

  // Any state saves as exactly the model's text, and loads back into every slot.
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const SaveRecordModel m = Varied(seed);
    WriteState(m.Text());
    ResetState();
    kx_kova_Load();
    ExpectState(m);
    std::remove(StatePath().c_str());
    kx_kova_Save();
    EXPECT_EQ(ReadState(), m.Text());
  }
  // Whatever follows the last slot is not read, however much of it there is.
  const SaveRecordModel m = Varied(3);
  WriteState(m.Text() + "77|" + std::string(size_t{8} << 20, '|'));
  ResetState();
  kx_kova_Load();
  ExpectState(m);
}

TEST_F(SaveTest, ARecordInAFileOverSixteenMebibytesIsLoadedAndTheNextSaveKeepsIt) {
  // Padding a tool added after the record takes the file past the limit on what is read; the
  // record within the limit still brings the options, name, identity and every board.
  const SaveRecordModel m = Varied(11);
  const std::string record = m.Text();
  WriteState(record + std::string((size_t{17} << 20) - record.size(), ' '));
  ResetState();
  kx_kova_Load();
  ExpectState(m);
  kx_kova_Save();
  EXPECT_EQ(ReadState(), record);
}

TEST_F(SaveTest, EachDamagedSectionFallsBackOnItsOwn) {
  const SaveRecordModel good = Varied(7);
  // A score piece with one digit changed and its check left alone.
  auto change_score = [](std::vector<std::string>& p, int m) {
    std::string& piece = p[SaveRecordModel::ScorePiece(m)];
    piece.back() = piece.back() == '9' ? '8' : piece.back() + 1;
  };
  enum Expect { kScoreBlockCleared, kScoreTaken, kOptionDefaults, kFreshIdentity };
  const struct {
    const char* what;
    int at;  // score slot, or option slot
    Expect expect;
  } cases[] = {
      {"first score slot", 0, kScoreBlockCleared},
      {"a block's last slot", 63, kScoreBlockCleared},
      {"a slot mid-record", 5000, kScoreBlockCleared},
      {"the last checked block", 9983, kScoreBlockCleared},
      {"the unchecked tail", 9984, kScoreTaken},
      {"the last slot", 9999, kScoreTaken},
      {"an option", 5, kOptionDefaults},
      {"a default option", 0, kOptionDefaults},
      {"the identity", -1, kFreshIdentity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> p = SplitRecord(good.Text());
    SaveRecordModel want = good;
    switch (c.expect) {
      case kScoreBlockCleared:
      case kScoreTaken:
        change_score(p, c.at);
        if (c.expect == kScoreTaken) {
          want.scores[c.at] = std::stoi(p[SaveRecordModel::ScorePiece(c.at)]);
        } else {
          for (int k = c.at / 32 * 32; k < c.at / 32 * 32 + 32; ++k) want.scores[k] = 0;
        }
        break;
      case kOptionDefaults:
        p[1 + c.at] = "9";
        want.options[c.at] = 9;
        for (const auto& d : kDefaults) want.options[d[0]] = d[1];
        break;
      case kFreshIdentity:
        p[220] = std::to_string(good.id_b + 1);
        // The name read stays, but for its first four slots, which read "Name".
        want.name[0] = 46, want.name[1] = 65, want.name[2] = 77, want.name[3] = 69;
        want.id_a = 20260304;
        want.id_b = FreshIdentityB();
        break;
    }
    std::string text;
    for (size_t i = 0; i + 1 < p.size(); ++i) text += p[i] + "|";
    WriteState(text);
    ResetState();
    kx_kova_Load();
    ExpectState(want);
  }
}

TEST_F(SaveTest, RecordsThatCannotBeTrustedLeaveDefaultsAndEmptyBoards) {
  SaveRecordModel other = Varied(3);
  other.game = 523;  // its checks are keyed by its own number too
  other.options[6] = 523;
  std::string random_bytes;
  std::mt19937 random(5);
  for (int i = 0; i < 60000; ++i) random_bytes += static_cast<char>(random() % 256);
  std::string pipes_and_digits;
  for (int i = 0; i < 30000; ++i) pipes_and_digits += "0123456789|-"[random() % 12];
  const std::string good = Varied(4).Text();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another game's record", other.Text()},
      {"empty", ""},
      {"another version", "KOVA_v1.9|" + good.substr(10)},
      {"the head alone", "KOVA_v2.0"},
      {"the head and its bar", "KOVA_v2.0|"},
      {"random bytes", random_bytes},
      {"digits and bars", pipes_and_digits},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteState(c.text);
    ResetState();
    kx_kova_Load();
    for (const auto& d : kDefaults) EXPECT_EQ(kx_kova_KOVA_Set[d[0]], d[1]) << d[0];
    for (int s = 0; s < SaveRecordModel::kScores; ++s) ASSERT_EQ(kx_kova_KOVA_Score[s], 0) << s;
    EXPECT_EQ(kx_kova_MyName().ToUtf8(), "Enter Name   ");
    EXPECT_EQ(kx_kova_KOVA_UserIDA, 20260304);
    EXPECT_EQ(kx_kova_KOVA_UserIDB, FreshIdentityB());
  }
  // Another game's record is read up to its game number: options that are not defaults keep
  // its values.
  WriteState(other.Text());
  ResetState();
  kx_kova_Load();
  EXPECT_EQ(kx_kova_KOVA_Set[5], other.options[5]);
}

TEST_F(SaveTest, ARecordCutShortKeepsWhatItHasAndChecksOnlyWhatIsThere) {
  const SaveRecordModel good = Varied(9);
  const std::vector<std::string> p = SplitRecord(good.Text());
  // Cut after `pieces` whole pieces, each with its "|". The empty piece after the last "|"
  // is there too and reads as 0: it fills the slot after the last one read, or -1 for none.
  const struct {
    int pieces;
    int options_read, names_read, scores_read;  // slots taken from the record
    bool identity_read;
  } cases[] = {
      {100, 99, 0, -1, false},
      {210, 201, 7, -1, false},
      {222, 201, 16, 0, true},
      // Three whole blocks with their checks, and 4 slots of the next, unchecked.
      {222 + 3 * 33 + 4, 201, 16, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces);
    std::string cut;
    for (int i = 0; i < c.pieces; ++i) cut += p[i] + "|";
    WriteState(cut);
    ResetState();
    constexpr int kUntouched = -7;
    for (int s = 0; s < SaveRecordModel::kScores; ++s) kx_kova_KOVA_Score[s] = kUntouched;
    kx_kova_Load();
    // Slots beyond the cut keep what a fresh start gave them.
    SaveRecordModel want;
    for (const auto& d : kDefaults) want.options[d[0]] = d[1];
    want.name[0] = 46, want.name[1] = 65, want.name[2] = 77, want.name[3] = 69;
    std::fill(want.scores.begin(), want.scores.end(), kUntouched);
    for (int i = 0; i < c.options_read; ++i) want.options[i] = good.options[i];
    if (c.options_read < SaveRecordModel::kOptions) want.options[c.options_read] = 0;
    for (int j = 0; j < c.names_read; ++j) want.name[j] = good.name[j];
    if (c.names_read < SaveRecordModel::kName && c.pieces > 203) want.name[c.names_read] = 0;
    want.id_a = c.identity_read ? good.id_a : 20260304;
    want.id_b = c.identity_read ? good.id_b : FreshIdentityB();
    for (int s = 0; s < c.scores_read; ++s) want.scores[s] = good.scores[s];
    if (c.scores_read >= 0) want.scores[c.scores_read] = 0;
    ExpectState(want);
  }
}

TEST_F(SaveTest, NameAndIdentityTexts) {
  kx_kova_Load();
  EXPECT_EQ(kx_kova_MyName().ToUtf8(), "Enter Name   ");
  const struct {
    const char* name;  // up to 16 characters, the slots after it spaces
    const char* shown;
  } names[] = {
      {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLM"},
      {"Name", "Enter Name   "},
      {"Name x", "Name x       "},
      {"", "             "},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    const std::string name = n.name;
    for (int j = 0; j < 16; ++j) {
      kx_kova_KOVA_Username[j] = j < static_cast<int>(name.size()) ? name[j] - 32 : 0;
    }
    EXPECT_EQ(kx_kova_MyName().ToUtf8(), n.shown);
  }

  const struct {
    int a, b;
    const char* id;
  } ids[] = {
      {20260304, 70809042, "20260304070809042"},
      {20261231, 235959999, "20261231235959999"},
      {5, 0, "00000005000000000"},
      {2026030412, 1234567890, "26030412234567890"},  // longer numbers keep their tails
  };
  for (const auto& i : ids) {
    kx_kova_KOVA_UserIDA = i.a;
    kx_kova_KOVA_UserIDB = i.b;
    EXPECT_EQ(kx_kova_MyUserID().ToUtf8(), i.id);
  }
}

TEST(TextCuts, LeftAndRight) {
  const struct {
    int n;
    const char* left;
    const char* right;
  } cases[] = {
      {0, "", ""},          {2, "ab", "ef"}, {6, "abcdef", "abcdef"}, {9, "abcdef", "abcdef"},
      {-2, "abcd", "cdef"}, {-9, "", ""},
  };
  const String s("abcdef");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(kx_kova_Left(s, c.n).ToUtf8(), c.left);
    EXPECT_EQ(kx_kova_Right(s, c.n).ToUtf8(), c.right);
  }
}

}  // namespace
