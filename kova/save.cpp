// Identity and name. The save record itself is not read or written yet: every start begins
// from the default options and a fresh identity, and nothing is kept between runs.
#include "kova/save.h"

#include "app/app.h"
#include "kova/flow.h"
#include "kova/globals.h"
#include "kova/random.h"

namespace {
constexpr int kDateSlots = 7;  // year, month, day, hour, minute, second, 0
}  // namespace

int kx_kova_Load() {
  kx_kova_SetDefaults();
  kx_kova_KOVA_UserIDA = 0;
  kx_kova_NewUser();
  return 0;
}

namespace {
int saves_made = 0;
}  // namespace

int kx_kova_Save() {
  ++saves_made;
  return 0;
}

int KovaSavesMade() { return saves_made; }

int kx_kova_NewUser() {
  // "Name" in the name slots' code (character - 32); the other slots are kept.
  static constexpr int kDefaultName[] = {46, 65, 77, 69};
  for (int i = 0; i < 4; ++i) kx_kova_KOVA_Username[i] = kDefaultName[i];
  kx_kova_SeedRnd(kSeedFromClock);
  Array<int> date(kDateSlots);
  kx_app_GetDate(date);
  kx_kova_KOVA_UserIDA = date[0] * 10000 + date[1] * 100 + date[2];
  const int draw = static_cast<int>(kx_random_Next() * 999.99f);
  // Added, not assigned: the loader zeroes it first where it means to replace it. Wraps like
  // the 32-bit value it is.
  kx_kova_KOVA_UserIDB = static_cast<int>(
      static_cast<unsigned>(kx_kova_KOVA_UserIDB) +
      static_cast<unsigned>(date[3] * 10000000 + date[4] * 100000 + date[5] * 1000 + draw));
  return 0;
}

String kx_kova_MyName() {
  char16_t name[kNameCharacters];
  for (int i = 0; i < kNameCharacters; ++i) {
    name[i] = static_cast<char16_t>(kx_kova_KOVA_Username[i] + 32);
  }
  String shown(name, kNameCharacters);
  if (shown == String("Name         ")) shown = String("Enter Name   ");
  return shown;
}
