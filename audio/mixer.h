// The mixer device: the only code that talks to OpenAL. It owns the device and context, 32
// effect channels and one music channel, and the samples (whole decoded sounds, one OpenAL
// buffer each). Buffers of dead or discarded samples are deleted lazily, once no source
// holds them. Ogg Vorbis music is not decoded whole: it streams from the file's bytes through
// a short queue of buffers that StreamMusic refills. Depends on the host (LoadAudioData, the
// Ogg stream) and OpenAL.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_data.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

// One decoded sound held as an OpenAL buffer.
class gxtkSample : public Object {
 public:
  // A buffer still set goes to `discarded`.
  ~gxtkSample() override;
  // Gives the buffer up for deletion at the next flush; the sample then plays nothing.
  virtual void Discard();
  void SetBuffer(ALuint buffer) { alBuffer = buffer; }

  ALuint alBuffer = 0;  // OpenAL buffer name; 0 when the sample has none
};

// Channel states.
enum : int {
  kChannelStopped = 0,  // stopped, finished or never played
  kChannelPlaying = 1,
  kChannelPaused = 2,  // paused by the game (a suspension leaves the state playing)
};

// One playback channel.
struct gxtkChannel {
  // The channel's source, made now if it has none; when OpenAL has no source left, the
  // source of the first effect channel that has one and has stopped is taken over. 0 when
  // there is none to be had.
  ALuint AL_Source();

  ALuint source = 0;            // OpenAL source name; 0 until the channel first needs one
  gc_ref<gxtkSample> sample;    // last played; kept alive by gxtkAudio::mark while it sounds
  int flags = 0;                // as played: non-zero loops
  int state = kChannelStopped;  // kChannelStopped, kChannelPlaying or kChannelPaused
};

// Music playing from an Ogg Vorbis stream: the buffers that take turns on the music channel's
// queue, each refilled with the next frames once it has been played.
struct gxtkMusicStream {
  static constexpr int kBuffers = 4;    // buffers on the queue
  static constexpr int kFrames = 8192;  // frames a buffer holds: 0.19 s at 44100 Hz, so the
                                        // queue lasts 0.74 s between two refills
  std::unique_ptr<KXOggStream> stream;  // null: no music streams
  ALuint buffers[kBuffers] = {};        // made with the first stream; 0 until then
  std::vector<ALuint> idle;             // of `buffers`, those not on the queue
  std::vector<int16_t> pcm;             // one buffer's frames, decoded before they go to OpenAL
  bool loop = false;                    // at its end the stream starts again
  bool ended = false;                   // the stream has given its last frame
};

class gxtkAudio : public Object {
 public:
  static constexpr int kEffectChannels = 32;           // channels 0..31
  static constexpr int kMusicChannel = 32;             // the music plays here
  static constexpr int kChannels = kMusicChannel + 1;  // records in `channels`

  static gxtkAudio* audio;  // the one mixer, set by the constructor

  // Opens the default device (or one of the fallbacks; or the loopback device, see
  // UseLoopback) and a context on it. Failures are printed and leave the mixer silent: every
  // operation still works and plays nothing.
  gxtkAudio();
  ~gxtkAudio() override;
  // Destroys the context and closes the device; the mixer is silent afterwards. Mixers still
  // open when the program ends (through exit(), from anywhere) are closed then, so OpenAL's
  // mixing thread is stopped and its memory given back before the library unloads.
  void Close();

  // [SECTION] Loopback
  // For tools and tests that capture the mix. After UseLoopback(hertz) every mixer made opens
  // OpenAL Soft's loopback device (ALC_SOFT_loopback) instead of a real one: nothing is heard,
  // and sources advance only as RenderFrames mixes, so the same calls give the same sound,
  // bit for bit, on every run. The mix is 16-bit stereo at `hertz` frames per second; 0 goes
  // back to the default device. Call it before the game starts (the delegate makes the mixer).
  static void UseLoopback(int hertz);
  // Mixes the next `frames` frames into `out`: interleaved left, right, 2 x frames values.
  // False, with `out` untouched, when this mixer has no loopback context.
  bool RenderFrames(int16_t* out, int frames);

  // Pauses every channel that is playing, and restarts them; channels the game paused
  // itself are left alone.
  virtual void Suspend();
  virtual void Resume();
  // The file decoded into a new sample, or null when it cannot be loaded.
  virtual gxtkSample* LoadSample(String path);
  // Fills the sample's buffer from the file; false when the host cannot decode it.
  virtual bool LoadSample__UNSAFE__(gxtkSample* sample, String path);
  // Starts the sample on a channel (0..32) from the beginning; flags non-zero loop. 0, or -1
  // when the channel has no source and none can be had.
  virtual int PlaySample(gxtkSample* sample, int channel, int flags);
  virtual int StopChannel(int channel);
  virtual int PauseChannel(int channel);
  virtual int ResumeChannel(int channel);
  // kChannelStopped, kChannelPlaying or kChannelPaused; a sound that has ended reads stopped.
  virtual int ChannelState(int channel);
  // OpenAL gain: 1 keeps the sound's level. Not clamped.
  virtual int SetVolume(int channel, float gain);
  // Radians from straight ahead, positive to the right: the source is put on the unit circle
  // around the listener. Only mono sounds pan.
  virtual int SetPan(int channel, float pan);
  // OpenAL pitch: 1 plays at normal speed, 2 an octave up in half the time.
  virtual int SetRate(int channel, float rate);
  // Stops the music and plays the file on the music channel; -1 when the file cannot be
  // loaded (the old music stays stopped). An Ogg Vorbis file streams: it is decoded a buffer
  // at a time as it plays, and looping goes on without a gap. Any other sound file is decoded
  // whole. The last file played stays in memory (as its bytes, or decoded): playing it again
  // does not read it again.
  virtual int PlayMusic(String path, int flags);
  // Loads the file as the music PlayMusic keeps, without playing it, so that a later
  // PlayMusic of it reads nothing; -1 when it cannot be loaded.
  int PrepareMusic(String path);
  // Refills the music's queue with the next frames of its stream, and restarts music that ran
  // dry (a pass of the loop longer than the queue lasts). The delegate calls it every update;
  // the music channel's state calls it too. Does nothing when no music streams.
  void StreamMusic();
  virtual int StopMusic();
  virtual int PauseMusic();
  virtual int ResumeMusic();
  virtual int MusicState();
  virtual int SetMusicVolume(float gain);

  // Keeps alive the sample of every channel that is still sounding (playing or paused), and
  // the last music decoded whole.
  void mark() override;

  // Deletes the buffers on `discarded`, first taking them out of stopped sources; a buffer
  // OpenAL will not delete yet stays on the list.
  void FlushDiscarded();

  ALCdevice* alDevice = nullptr;    // null when no device could be opened
  ALCcontext* alContext = nullptr;  // null when none could be made
  bool loopback = false;            // alDevice is a loopback device (UseLoopback)
  gxtkChannel channels[kChannels];
  String musicPath;              // the file of the last music played or prepared
  gc_ref<gxtkSample> lastMusic;  // a file decoded whole: its sample, null when there is none
  // An Ogg Vorbis file: its bytes, null when there are none, and a stream over them at its
  // first frame, ready for the next PlayMusic of it (null once that has taken it).
  std::shared_ptr<const std::string> musicFile;
  std::unique_ptr<KXOggStream> musicReady;
  gxtkMusicStream music;   // what the music channel streams
  bool suspended = false;  // between Suspend and Resume

 private:
  friend struct gxtkChannel;
  // The channel record, or null for a number outside 0..32.
  gxtkChannel* Channel(int channel);
  // Takes the source of the first effect channel that has one and has stopped; 0 if none.
  ALuint BorrowSource();
  // Starts the prepared stream on the music channel; -1 when nothing of it can be heard.
  int PlayStream(int flags);
  // Decodes the stream's next frames into the buffer; how many (0 once the stream has ended).
  int FillStreamBuffer(ALuint buffer);
  // Fills the idle buffers in turn and queues them on `source`, until none is idle or the
  // stream has ended; how many were queued.
  int QueueIdleBuffers(ALuint source);
  // Ends the streaming: the stream is dropped and its buffers leave the music source.
  void StopStream();
  // Whether the music channel streams music that has frames still to play.
  bool StreamHasMore() const;
};

// Buffer names waiting for deletion.
extern std::vector<ALuint> discarded;
