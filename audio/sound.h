// The sound module: the game-facing sound API. A c_Sound wraps one loaded sample; the
// module's functions play sounds on numbered channels (0..31, 32 being the music channel),
// set a channel's volume, pan and rate, and play one music file, all through the one mixer
// device. Paths go through the data-path rule first. Depends on the mixer and the host.
#pragma once

#include "audio/mixer.h"

// A loaded sound.
class c_Sound : public Object {
 public:
  c_Sound* m_new(gxtkSample* sample) {
    m_sample = sample;
    return this;
  }
  c_Sound* m_new2() { return this; }
  void mark() override { gc_mark_q(m_sample); }

  gc_ref<gxtkSample> m_sample;  // may be null
};

// [SECTION] Module globals (roots)
// The mixer in use, set when the game starts; null before.
extern gc_global<gxtkAudio*> kx_audio_device;

// Gives the module's globals their initial values.
void kx_audio_Init();

// [SECTION] Module functions
// None of them checks or clamps its values; they need kx_audio_device set.
void kx_audio_SetAudioDevice(gxtkAudio* device);
// Null when the file cannot be loaded (a name ending in neither ".wav" nor ".ogg" never can).
c_Sound* kx_audio_LoadSound(String path);
// Does nothing for a null sound or one without a sample; flags 1 loops.
void kx_audio_PlaySound(c_Sound* sound, int channel, int flags);
void kx_audio_StopChannel(int channel);
void kx_audio_SetChannelVolume(int channel, float volume);
// pan: radians from straight ahead, positive to the right.
void kx_audio_SetChannelPan(int channel, float pan);
void kx_audio_SetChannelRate(int channel, float rate);
// 0, or -1 when the file cannot be loaded.
int kx_audio_PlayMusic(String path, int flags);
void kx_audio_StopMusic();
void kx_audio_PauseMusic();
void kx_audio_ResumeMusic();
void kx_audio_SetMusicVolume(float volume);
