// Sound effects from numbered slots on a round-robin of the 32 channels, with a little random
// pitch by default, and one music track at a time; both follow the volume options (0..10).
#pragma once

#include "kova/globals.h"

// Loads sound file `number` (-1: the slot's own number) into the slot; 0..9 and 10..69 come
// from the game's folder, 70..99 from the shared one. Returns 0.
int kx_kova_LoadSFX(int slot, int number);
// Starts decoding sound file `number` (0..99) on the host's worker thread, so that a later
// kx_kova_LoadSFX of it takes the sound without decoding it then. Returns 0.
int kx_kova_PreloadSFX(int number);
// Called by kx_kova_PlaySFX with the slot of every effect that goes to a channel (its sound is
// loaded and there is a mixer), before it plays; null (the default) calls nothing. For tools
// that log what the game plays; it must not call back into the sound helpers.
extern void (*kx_kova_sfxObserver)(int slot);

// Plays the slot's sound on the next channel. rate -1 picks a random rate; volume 0..0.99;
// pan -1..1. Returns 0.
int kx_kova_PlaySFX(int slot, float rate = -1, float volume = 0.99f, float pan = 0);
// Starts the named track from the game's "sfx" folder (flags 1 loops); "-1" restarts the
// last one. Returns 0.
int kx_kova_PlayTune(String name, int flags);
// Loads the named track into the mixer without playing it (an Ogg track as its file's bytes,
// ready to stream): a kx_kova_PlayTune of the track then reads no file. Returns 0.
int kx_kova_PrepareTune(String name);
int kx_kova_StopTune();
int kx_kova_PauseTune();
int kx_kova_ResumeTune();

// The volume options, shared with the per-update step. Each clamps its option slot into 0..10
// and stores it back.
// The effects option.
int KovaEffectsVolume();
// Sets the music channel's gain from the music option (0.999 at 10); nothing without a mixer.
void KovaApplyMusicVolume();
