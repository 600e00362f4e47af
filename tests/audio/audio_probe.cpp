// A small program the capture tests run as a child process, so that each run gets OpenAL
// Soft afresh with the backend its environment names (OpenAL Soft reads its configuration
// once per process):
//   audio_probe sound <file> <rate> <gain> <pan>  plays the file once on channel 0 with those
//                                                 settings through the sound module
//   audio_probe music <file>                      plays the file once as music
//   audio_probe silent <file>                     calls every operation and prints the results
// The first two wait for the sound to end (10 s at most) and close the device, which is when
// a wave-file backend completes its file; they exit with 1 when the sound never ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/sound.h"
#include "host/glfw_game.h"

namespace {

// Polls until the condition holds; false after 10 seconds.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const String path(argv[2]);
  KXGlfwGame host;  // no window: it decodes the files
  kx_audio_Init();
  gxtkAudio* audio = gc_new<gxtkAudio>();
  kx_audio_SetAudioDevice(audio);

  if (mode == "sound" && argc == 6) {
    c_Sound* sound = kx_audio_LoadSound(path);
    if (!sound) return 3;
    kx_audio_SetChannelRate(0, std::strtof(argv[3], nullptr));
    kx_audio_SetChannelVolume(0, std::strtof(argv[4], nullptr));
    kx_audio_SetChannelPan(0, std::strtof(argv[5], nullptr));
    kx_audio_PlaySound(sound, 0, 0);
    const bool ended = WaitFor([&] { return audio->ChannelState(0) == kChannelStopped; });
    audio->Close();
    return ended ? 0 : 1;
  }
  if (mode == "music") {
    if (kx_audio_PlayMusic(path, 0) != 0) return 3;
    const bool ended = WaitFor([&] { return audio->MusicState() == kChannelStopped; });
    audio->Close();
    return ended ? 0 : 1;
  }
  if (mode == "silent") {
    c_Sound* sound = kx_audio_LoadSound(path);
    std::printf("sound %s\n", sound ? "loaded" : "null");
    std::printf("play %d\n", audio->PlaySample(sound ? sound->m_sample.get() : nullptr, 0, 1));
    kx_audio_PlaySound(sound, 1, 0);
    kx_audio_SetChannelVolume(2, 0.5f);
    kx_audio_SetChannelPan(2, 0.5f);
    kx_audio_SetChannelRate(2, 0.5f);
    kx_audio_StopChannel(1);
    audio->PauseChannel(0);
    audio->ResumeChannel(0);
    std::printf("state %d\n", audio->ChannelState(0));
    std::printf("music %d\n", kx_audio_PlayMusic(path, 1));
    kx_audio_PauseMusic();
    kx_audio_ResumeMusic();
    kx_audio_SetMusicVolume(0.5f);
    audio->Suspend();
    audio->Resume();
    kx_audio_StopMusic();
    std::printf("music state %d\n", audio->MusicState());
    if (sound) sound->m_sample->Discard();
    audio->FlushDiscarded();
    std::printf("sources %u\n", audio->channels[0].source + audio->channels[32].source);
    return 0;
  }
  return 2;
}
