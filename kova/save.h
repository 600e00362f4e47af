// The player's identity and name, and the save record that keeps them with the options and
// the local scoreboards.
#pragma once

#include "runtime/kxstring.h"

// Restores options, name, identity and boards from the persistent state; always starts from
// the default options and a fresh identity. Returns 0.
int kx_kova_Load();
// Writes the save record. Returns 0.
int kx_kova_Save();
// How many times the record has been saved since the program started (for tools that watch
// the game).
int KovaSavesMade();
// A fresh identity from the date, the clock and one random draw; reseeds the generator from
// the clock. Returns 0.
int kx_kova_NewUser();
// The player's name as shown and sent: 13 characters, "Enter Name" while none was entered.
String kx_kova_MyName();
