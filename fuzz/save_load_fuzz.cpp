// Reads arbitrary bytes as the save record, decoded as the state file's text is, and checks
// what any load must leave: a 13-character name and a 17-digit identity, the default options
// whenever the record is not this game's, the run-only settings cleared whenever it is, and
// no name, identity or score kept from another version's or another game's record. Then the
// state is saved and loaded again, which must give back every slot, and saved again, which
// must give the same text. Every input starts from the same earlier state, so that a run can
// be replayed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "fuzz/fuzz_support.h"
#include "host/headless_game.h"
#include "kova/kova.h"
#include "runtime/heapcheck.h"

namespace {

constexpr int kGame = 522;
constexpr int kOptionSlots = 256;
constexpr int kOptionsSaved = 201;  // slots 0..200 are in the record
constexpr int kNameSlots = 16;
constexpr int kScoreSlots = 10000;
constexpr int kBlock = 32;  // score slots per block check
// The numbers after the head, each ended by "|": options and their check, name, identity and
// its check, scores and one check per whole block.
constexpr int kSavedNumbers =
    kOptionsSaved + 1 + kNameSlots + 2 + 1 + kScoreSlots + kScoreSlots / kBlock;
// The fresh identity's first half: the host's date, yyyymmdd.
constexpr int kFreshIdA = 20260101;
// The option slots SetDefaults writes, and their values on a desktop build.
constexpr int kDefaultSlots[] = {kSetMusicVolume,  kSetEffectsVolume, kSetInvertLeftY,
                                 kSetInvertRightY, kSetOverscan,      kSetFrameRate};
constexpr int kDefaultValues[] = {7, 7, 1, 1, 0, 0};

// The state every input starts from: a run that had other options, another name, scores and
// screenshot mode on, none of which a load may keep unless the record gives it.
int PriorOption(int i) { return 1000 + i; }
int PriorName(int j) { return 10 + j; }
int PriorScore(int m) { return m % 97 + 1; }
constexpr int kPriorIdA = 5, kPriorIdB = 6;

void SetPriorState() {
  for (int i = 0; i < kOptionSlots; ++i) kx_kova_KOVA_Set[i] = PriorOption(i);
  for (int j = 0; j < kNameSlots; ++j) kx_kova_KOVA_Username[j] = PriorName(j);
  for (int m = 0; m < kScoreSlots; ++m) kx_kova_KOVA_Score[m] = PriorScore(m);
  kx_kova_KOVA_UserIDA = kPriorIdA;
  kx_kova_KOVA_UserIDB = kPriorIdB;
  kx_kova_KOVA_ScreenshotMode = 1;
  kx_kova_KOVA_DebugMode = 1;
}

bool IsDefaultSlot(int i) {
  for (int slot : kDefaultSlots) {
    if (slot == i) return true;
  }
  return false;
}

bool DefaultsApplied() {
  for (size_t k = 0; k < sizeof kDefaultSlots / sizeof kDefaultSlots[0]; ++k) {
    if (kx_kova_KOVA_Set[kDefaultSlots[k]] != kDefaultValues[k]) return false;
  }
  return true;
}

// Whether the text before the first "|" (all of it when there is none) is the record's head.
bool HeadMatches(const String& text) {
  const String head("KOVA_v2.0");
  int end = 0;
  while (end < text.Length() && text.Data()[end] != '|') ++end;
  return end == head.Length() && text.StartsWith(head);
}

// A record that is not this game's keeps none of its name, identity or scores: the defaults
// over the options (the earlier ones when the head was not even read, else the record's), the
// earlier name behind the fresh "Name", the earlier scores, and a fresh identity.
void CheckNothingKept(bool optionsRead) {
  FUZZ_CHECK(DefaultsApplied());
  for (int i = 0; i < kOptionsSaved && !optionsRead; ++i) {
    FUZZ_CHECK(IsDefaultSlot(i) || kx_kova_KOVA_Set[i] == PriorOption(i));
  }
  FUZZ_CHECK(kx_kova_MyName().StartsWith(String("Name")));
  for (int j = 4; j < kNameSlots; ++j) FUZZ_CHECK(kx_kova_KOVA_Username[j] == PriorName(j));
  for (int m = 0; m < kScoreSlots; ++m) FUZZ_CHECK(kx_kova_KOVA_Score[m] == PriorScore(m));
  FUZZ_CHECK(kx_kova_KOVA_UserIDA == kFreshIdA);
  FUZZ_CHECK(kx_kova_KOVA_ScreenshotMode == 1);  // left as the run had it
}

struct Saved {
  std::vector<int> options, name, scores;
  int idA = 0, idB = 0;
};

Saved Snapshot() {
  Saved s;
  for (int i = 0; i < kOptionSlots; ++i) s.options.push_back(kx_kova_KOVA_Set[i]);
  for (int j = 0; j < kNameSlots; ++j) s.name.push_back(kx_kova_KOVA_Username[j]);
  for (int m = 0; m < kScoreSlots; ++m) s.scores.push_back(kx_kova_KOVA_Score[m]);
  s.idA = kx_kova_KOVA_UserIDA;
  s.idB = kx_kova_KOVA_UserIDB;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KXHeadlessGame* const host = [] {
    auto* game = new KXHeadlessGame(640, 480);  // the process's host; lives for the whole run
    game->SetDate(2026, 1, 1, 12, 0, 0);
    kx_app_Init();  // after the host: the app module finds it through KXGame::_game
    kx_random_Init();
    kx_kova_Init();
    kx_kova_SetGameNumber(kGame);
    return game;
  }();
  (void)host;

  const String text = String::LoadBytes(data, size);
  SetPriorState();
  KovaLoadRecord(text);

  FUZZ_CHECK(kx_kova_MyName().Length() == 13);
  FUZZ_CHECK(kx_kova_MyUserID().Length() == 17);
  FUZZ_CHECK(kx_kova_KOVA_UserIDA != 0);  // a record's 0 means "make a new one"
  const bool ours = kx_kova_KOVA_Set[kSetGameNumber] == kGame;
  FUZZ_CHECK(ours || DefaultsApplied());
  // Slots past the saved ones belong to the run alone.
  for (int i = kOptionsSaved; i < kOptionSlots; ++i) {
    FUZZ_CHECK(kx_kova_KOVA_Set[i] == PriorOption(i));
  }
  if (!HeadMatches(text)) {
    FUZZ_CHECK(!ours);  // the earlier state was another game's
    CheckNothingKept(false);
  } else if (!ours) {
    CheckNothingKept(true);
  } else {
    FUZZ_CHECK(kx_kova_KOVA_Set[kSetScreenshot] == 0);
    FUZZ_CHECK(kx_kova_KOVA_ScreenshotMode == 0);
    FUZZ_CHECK(kx_kova_KOVA_Set[kSetOverscan] <= 0);
    FUZZ_CHECK(kx_kova_KOVA_DebugMode == kx_kova_KOVA_Set[kSetFrameRate]);
  }

  // Whatever was loaded, its save reads back as itself.
  const String record = KovaSaveRecord();
  FUZZ_CHECK(kx_kova_KOVA_Set[kSetGameNumber] == kGame);
  FUZZ_CHECK(record.StartsWith(String("KOVA_v2.0|")));
  int bars = 0;
  for (int i = 0; i < record.Length(); ++i) bars += record.Data()[i] == '|';
  FUZZ_CHECK(bars == 1 + kSavedNumbers);
  FUZZ_CHECK(record.Data()[record.Length() - 1] == '|');
  const Saved saved = Snapshot();

  kx_kova_KOVA_ScreenshotMode = 1;
  KovaLoadRecord(record);
  for (int i = 0; i < kOptionSlots; ++i) {
    // Screenshot mode only lasts for the run it was turned on in.
    const int expected = i == kSetScreenshot ? 0 : saved.options[i];
    FUZZ_CHECK(kx_kova_KOVA_Set[i] == expected);
  }
  for (int j = 0; j < kNameSlots; ++j) FUZZ_CHECK(kx_kova_KOVA_Username[j] == saved.name[j]);
  for (int m = 0; m < kScoreSlots; ++m) FUZZ_CHECK(kx_kova_KOVA_Score[m] == saved.scores[m]);
  FUZZ_CHECK(kx_kova_KOVA_UserIDA == saved.idA && kx_kova_KOVA_UserIDB == saved.idB);
  FUZZ_CHECK(kx_kova_KOVA_ScreenshotMode == 0);
  FUZZ_CHECK(kx_kova_KOVA_DebugMode == kx_kova_KOVA_Set[kSetFrameRate]);
  if (saved.options[kSetScreenshot] == 0) FUZZ_CHECK(KovaSaveRecord() == record);

  FuzzCollect();
  static int runs = 0;
  if (++runs % 256 == 0) FUZZ_CHECK(gc_check_heap().empty());
  return 0;
}
