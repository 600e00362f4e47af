// The save record: options, name, identity and the local boards as one text of numbers, each
// ended by "|", after the head "KOVA_v2.0|". Checksums keyed by the game number guard each
// section, so that a damaged or hand-edited record falls back to defaults section by section.
// The player's identity and name are made and shown here too.
#include "kova/save.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "kova/flow.h"
#include "kova/globals.h"
#include "kova/random.h"

namespace {

constexpr int kDateSlots = 7;  // year, month, day, hour, minute, second, 0
constexpr char kHead[] = "KOVA_v2.0";

// Pieces of the split record: 0 the head, then options, C1, name, identity, C3, scores.
constexpr int kOptionsSaved = 201;  // option slots 0..200
constexpr int kOptionsAt = 1;
constexpr int kOptionsCheckAt = kOptionsAt + kOptionsSaved;  // 202
constexpr int kNameSlots = 16;
constexpr int kNameAt = kOptionsCheckAt + 1;       // 203
constexpr int kIdentityAt = kNameAt + kNameSlots;  // 219, 220
constexpr int kIdentityCheckAt = kIdentityAt + 2;  // 221
constexpr int kScoresAt = kIdentityCheckAt + 1;    // 222
constexpr int kScoreSlots = 10000;
constexpr int kScoreBlock = 32;  // score slots per block check
// Pieces up to and including the last score slot's; any after it are never read.
constexpr int kPiecesRead = kScoresAt + kScoreSlots + kScoreSlots / kScoreBlock;

// 32-bit sums, as the record's checks are defined: they wrap, never overflow.
int Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
// The remainder of truncating division (its sign follows a); a modulus of 0 leaves a.
int Rem(int a, int m) { return m == 0 ? a : static_cast<int>(int64_t{a} % m); }

int OptionModulus() { return Wrap(int64_t{kx_kova_KOVA_GameNum} + 1000); }
int BlockModulus() { return Wrap(int64_t{23} * kx_kova_KOVA_GameNum + 1237); }

// The running check of the options and of the name: c = (c + v) mod (G + 1000).
int Fold(int c, int value) { return Rem(Wrap(int64_t{c} + value), OptionModulus()); }
// The identity check from the name's fold and both halves.
int IdentityCheck(int nameFold, int a, int b) {
  return Rem(Wrap(int64_t{Rem(Wrap(int64_t{nameFold} + a), OptionModulus())} + b), OptionModulus());
}
// One score slot m into its block's running check.
int BlockFold(int c, int m, int score) {
  return Rem(Wrap(int64_t{m} + 1 + score + kx_kova_KOVA_GameNum + c), BlockModulus());
}

void Put(std::string* out, int value) {
  *out += std::to_string(value);
  *out += '|';
}

int saves_made = 0;  // records handed to the host since the program started

}  // namespace

String KovaSaveRecord() {
  kx_kova_KOVA_Set[kSetGameNumber] = kx_kova_KOVA_GameNum;
  std::string record = std::string(kHead) + '|';
  record.reserve(size_t{kScoreSlots} * 4);
  int c = 0;
  for (int i = 0; i < kOptionsSaved; ++i) {
    Put(&record, kx_kova_KOVA_Set[i]);
    c = Fold(c, kx_kova_KOVA_Set[i]);
  }
  Put(&record, c);
  int name = 0;
  for (int j = 0; j < kNameSlots; ++j) {
    Put(&record, kx_kova_KOVA_Username[j]);
    name = Fold(name, kx_kova_KOVA_Username[j]);
  }
  Put(&record, kx_kova_KOVA_UserIDA);
  Put(&record, kx_kova_KOVA_UserIDB);
  Put(&record, IdentityCheck(name, kx_kova_KOVA_UserIDA, kx_kova_KOVA_UserIDB));
  c = 0;
  for (int m = 0; m < kScoreSlots; ++m) {
    Put(&record, kx_kova_KOVA_Score[m]);
    c = BlockFold(c, m, kx_kova_KOVA_Score[m]);
    if (m % kScoreBlock == kScoreBlock - 1) {
      Put(&record, c);
      c = 0;
    }
  }
  return String::FromUtf8(record.data(), record.size());
}

int kx_kova_Save() {
  kx_app_SaveState(KovaSaveRecord());
  ++saves_made;
  return 0;
}

int KovaSavesMade() { return saves_made; }

namespace {

// The record split at "|", but into no more than `most` pieces: the last one holds whatever
// follows, so a huge damaged state costs no more than a whole record does.
std::vector<String> FirstPieces(const String& record, int most) {
  std::vector<String> pieces;
  const String bar("|");
  int start = 0;
  while (static_cast<int>(pieces.size()) < most - 1) {
    const int at = record.Find(bar, start);
    if (at < 0) break;
    pieces.push_back(record.Slice(start, at));
    start = at + 1;
  }
  pieces.push_back(record.Slice(start));
  return pieces;
}

}  // namespace

int KovaLoadRecord(const String& record) {
  const std::vector<String> pieces = FirstPieces(record, kPiecesRead);
  const int count = static_cast<int>(pieces.size());
  auto has = [count](int p) { return p < count; };
  auto value = [&pieces](int p) { return pieces[p].ToInt(); };

  // Whatever the record holds, the program has defaults and a fresh identity from here on.
  kx_kova_SetDefaults();
  kx_kova_KOVA_UserIDA = 0;
  kx_kova_NewUser();
  if (count == 0 || pieces[0] != String(kHead)) return 0;

  int c = 0;
  for (int i = 0; i < kOptionsSaved; ++i) {
    if (!has(kOptionsAt + i)) continue;
    kx_kova_KOVA_Set[i] = value(kOptionsAt + i);
    c = Fold(c, kx_kova_KOVA_Set[i]);
  }
  if (has(kOptionsCheckAt) && value(kOptionsCheckAt) != c) kx_kova_SetDefaults();
  if (kx_kova_KOVA_Set[kSetGameNumber] != kx_kova_KOVA_GameNum) {
    // Another game's record: none of its name, identity or scores belong to this one.
    kx_kova_SetDefaults();
    return 0;
  }

  int name = 0;
  for (int j = 0; j < kNameSlots; ++j) {
    if (!has(kNameAt + j)) continue;
    kx_kova_KOVA_Username[j] = value(kNameAt + j);
    name = Fold(name, kx_kova_KOVA_Username[j]);
  }
  if (has(kIdentityAt)) {
    kx_kova_KOVA_UserIDA = value(kIdentityAt);
    if (has(kIdentityAt + 1)) kx_kova_KOVA_UserIDB = value(kIdentityAt + 1);
    // The check's piece comes after both halves, so where it exists both were read.
    if (has(kIdentityCheckAt) &&
        value(kIdentityCheckAt) !=
            IdentityCheck(name, kx_kova_KOVA_UserIDA, kx_kova_KOVA_UserIDB)) {
      kx_kova_KOVA_UserIDA = 0;
      kx_kova_KOVA_UserIDB = 0;
      kx_kova_NewUser();
    } else if (kx_kova_KOVA_UserIDA == 0) {
      kx_kova_NewUser();
    }
  }

  // Settings that only last for the run they were made in.
  if (kx_kova_KOVA_Set[kSetOverscan] > 0) kx_kova_KOVA_Set[kSetOverscan] = 0;
  kx_kova_KOVA_DebugMode = kx_kova_KOVA_Set[kSetFrameRate];
  kx_kova_KOVA_Set[kSetScreenshot] = 0;
  kx_kova_KOVA_ScreenshotMode = 0;

  int p = kScoresAt;
  c = 0;
  for (int m = 0; m < kScoreSlots; ++m) {
    if (has(p)) kx_kova_KOVA_Score[m] = value(p);
    c = BlockFold(c, m, kx_kova_KOVA_Score[m]);
    if (m % kScoreBlock == kScoreBlock - 1 && has(p + 1)) {
      if (value(p + 1) != c) {
        for (int k = m - (kScoreBlock - 1); k <= m; ++k) kx_kova_KOVA_Score[k] = 0;
      }
      p += 2;
      c = 0;
    } else {
      p += 1;
    }
  }
  return 0;
}

int kx_kova_Load() { return KovaLoadRecord(kx_app_LoadState()); }

int kx_kova_NewUser() {
  // "Name" in the name slots' code (character - 32); the other slots are kept.
  static constexpr int kDefaultName[] = {46, 65, 77, 69};
  for (int i = 0; i < 4; ++i) kx_kova_KOVA_Username[i] = kDefaultName[i];
  kx_kova_SeedRnd(kSeedFromClock);
  Array<int> date(kDateSlots);
  kx_app_GetDate(date);
  kx_kova_KOVA_UserIDA = Wrap(int64_t{date[0]} * 10000 + int64_t{date[1]} * 100 + date[2]);
  const int draw = static_cast<int>(kx_random_Next() * 999.99f);
  // Added, not assigned: the loader zeroes it first where it means to replace it. Wraps like
  // the 32-bit value it is.
  kx_kova_KOVA_UserIDB = Wrap(int64_t{kx_kova_KOVA_UserIDB} + int64_t{date[3]} * 10000000 +
                              int64_t{date[4]} * 100000 + int64_t{date[5]} * 1000 + draw);
  return 0;
}

String kx_kova_MyName() {
  char16_t name[kNameCharacters];
  for (int i = 0; i < kNameCharacters; ++i) {
    // A slot from a damaged record may hold any number: the character wraps, never overflows.
    name[i] = static_cast<char16_t>(static_cast<unsigned>(kx_kova_KOVA_Username[i]) + 32u);
  }
  String shown(name, kNameCharacters);
  if (shown == String("Name         ")) shown = String("Enter Name   ");
  return shown;
}

String kx_kova_MyUserID() {
  const String zeros("00000000000000000");
  return kx_kova_Right(zeros + String(kx_kova_KOVA_UserIDA), 8) +
         kx_kova_Right(zeros + String(kx_kova_KOVA_UserIDB), 9);
}

uint32_t KovaIdentityHash() {
  // 32-bit FNV-1a over the identity's digits.
  const String id = kx_kova_MyUserID();
  uint32_t h = 2166136261u;
  for (int i = 0; i < id.Length(); ++i) h = (h ^ static_cast<uint32_t>(id[i])) * 16777619u;
  return h;
}

String kx_kova_Left(const String& s, int n) { return s.Slice(0, n); }

String kx_kova_Right(const String& s, int n) {
  if (n < 0) return s.Slice(-n);
  return n >= s.Length() ? s : s.Slice(s.Length() - n);
}
