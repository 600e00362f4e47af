// The save record that keeps the options, the player's name and identity and the local
// scoreboards between runs, and the identity and name texts sent to the score service.
#pragma once

#include <cstdint>

#include "runtime/kxstring.h"

// Restores options, name, identity and boards from the persistent state. Always starts from
// the default options and a fresh identity; each damaged section of the record falls back to
// those on its own. Returns 0.
int kx_kova_Load();
// The same from a record given as text.
int KovaLoadRecord(const String& record);
// Writes the save record into the persistent state. Returns 0.
int kx_kova_Save();
// The save record of the current state: "KOVA_v2.0|" and 10533 numbers, each ended by "|".
// Writes the game number into option slot 6 first, as every save does.
String KovaSaveRecord();
// How many times the record has been saved since the program started (for tools that watch
// the game).
int KovaSavesMade();
// A fresh identity from the date, the clock and one random draw; reseeds the generator from
// the clock. Returns 0.
int kx_kova_NewUser();
// The player's name as shown and sent: 13 characters, "Enter Name" while none was entered.
String kx_kova_MyName();
// The player's identity as sent: 17 digits, the creation date (yyyymmdd) and then its time
// and random part (hhmmssrrr), each zero-padded.
String kx_kova_MyUserID();
// A stable hash of the player's 17-digit identity (kx_kova_MyUserID), mixed into the seed of
// every game so that the same inputs play out differently for another player.
uint32_t KovaIdentityHash();
// s from its start to position n (a negative n counts from the end), clipped to s.
String kx_kova_Left(const String& s, int n);
// The last n characters of s (all of s when n is larger); for a negative n, s from -n on.
String kx_kova_Right(const String& s, int n);
