// The OpenAL mixer: device start-up, channels and their sources, samples and the lazy
// deletion of their buffers.
//
// [SECTION] Start-up
// [SECTION] Loopback
// [SECTION] Sources
// [SECTION] Samples and buffers
// [SECTION] Playing
// [SECTION] Volume, pan and rate
// [SECTION] Music
// [SECTION] Suspension and the collector
#include "audio/mixer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/data_files.h"
#include "host/game.h"
#include "runtime/error.h"

gxtkAudio* gxtkAudio::audio = nullptr;
std::vector<ALuint> discarded;

namespace {

// The source's OpenAL state. A source that cannot be asked (none, or no context) reads as
// stopped: nothing can be heard from it.
ALint SourceState(ALuint source) {
  ALint state = AL_STOPPED;
  if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// The OpenAL format of interleaved PCM; 0 (which OpenAL refuses) for anything but 8 or 16
// bits in one or two channels.
ALenum FormatOf(int bytes_per_sample, int channels) {
  if (bytes_per_sample == 1 && channels == 1) return AL_FORMAT_MONO8;
  if (bytes_per_sample == 1 && channels == 2) return AL_FORMAT_STEREO8;
  if (bytes_per_sample == 2 && channels == 1) return AL_FORMAT_MONO16;
  if (bytes_per_sample == 2 && channels == 2) return AL_FORMAT_STEREO16;
  return 0;
}

void PrintFailure(kxMessage message) { kxPrint(String(kxMessageText(message))); }

// Frames per second of the loopback mix the next mixer renders; 0: a real device.
int loopback_hertz = 0;

// The mixers whose device is open, closed by CloseOpenMixers at exit. Never destroyed: exit
// handlers and late destructors may still reach it.
std::vector<gxtkAudio*>& OpenMixers() {
  static std::vector<gxtkAudio*>* open = new std::vector<gxtkAudio*>();
  return *open;
}

void CloseOpenMixers() {
  while (!OpenMixers().empty()) OpenMixers().back()->Close();
}

}  // namespace

// [SECTION] Start-up

gxtkAudio::gxtkAudio() {
  audio = this;
  // No source feeds an effect, so none gets auxiliary sends: OpenAL Soft keeps mixing state
  // for 256 voices whatever the number of sources, and each send adds to every voice.
  const ALCint context_attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
  // The loopback context's mix: 16-bit stereo at the chosen rate.
  const ALCint loopback_format[] = {ALC_FORMAT_CHANNELS_SOFT,
                                    ALC_STEREO_SOFT,
                                    ALC_FORMAT_TYPE_SOFT,
                                    ALC_SHORT_SOFT,
                                    ALC_FREQUENCY,
                                    loopback_hertz,
                                    ALC_MAX_AUXILIARY_SENDS,
                                    0,
                                    0};
  if (loopback_hertz > 0) {
    alDevice = alcLoopbackOpenDeviceSOFT(nullptr);
    loopback = alDevice != nullptr;
  } else {
    alDevice = alcOpenDevice(nullptr);
    for (const char* fallback : {"Generic Hardware", "Generic Software"}) {
      if (!alDevice) alDevice = alcOpenDevice(fallback);
    }
  }
  if (!alDevice) {
    PrintFailure(kxMessage::OpenAlDeviceFailed);
  } else if (!(alContext =
                   alcCreateContext(alDevice, loopback ? loopback_format : context_attributes))) {
    PrintFailure(kxMessage::OpenAlContextFailed);
  } else if (!alcMakeContextCurrent(alContext)) {
    PrintFailure(kxMessage::OpenAlMakeContextCurrentFailed);
  }
  if (alDevice) {
    static const bool closing_registered = std::atexit(CloseOpenMixers) == 0;
    (void)closing_registered;
    OpenMixers().push_back(this);
  }
  // Sounds keep their level at any distance; positions only pan.
  alDistanceModel(AL_NONE);
  for (gxtkChannel& channel : channels) channel = gxtkChannel();
  channels[kMusicChannel].AL_Source();
}

gxtkAudio::~gxtkAudio() {
  Close();
  if (audio == this) audio = nullptr;
}

void gxtkAudio::Close() {
  if (!alDevice) return;
  std::vector<gxtkAudio*>& open = OpenMixers();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (alContext && alcGetCurrentContext() == alContext) {
    StopStream();
    if (music.buffers[0]) alDeleteBuffers(gxtkMusicStream::kBuffers, music.buffers);
  }
  std::fill(std::begin(music.buffers), std::end(music.buffers), 0);
  music.idle.clear();
  if (alContext) {
    if (alcGetCurrentContext() == alContext) alcMakeContextCurrent(nullptr);
    alcDestroyContext(alContext);
  }
  alcCloseDevice(alDevice);
  alContext = nullptr;
  alDevice = nullptr;
  loopback = false;
  // The sources went with the context.
  for (gxtkChannel& channel : channels) channel.source = 0;
}

gxtkChannel* gxtkAudio::Channel(int channel) {
  return channel >= 0 && channel < kChannels ? &channels[channel] : nullptr;
}

// [SECTION] Loopback

void gxtkAudio::UseLoopback(int hertz) { loopback_hertz = hertz > 0 ? hertz : 0; }

bool gxtkAudio::RenderFrames(int16_t* out, int frames) {
  if (!loopback || !alContext || frames < 0) return false;
  alcRenderSamplesSOFT(alDevice, out, frames);
  return true;
}

// [SECTION] Sources

ALuint gxtkChannel::AL_Source() {
  if (source) return source;
  alGetError();
  ALuint made = 0;
  alGenSources(1, &made);
  if (alGetError() == AL_NO_ERROR && made) {
    source = made;
  } else {
    source = gxtkAudio::audio->BorrowSource();
  }
  return source;
}

ALuint gxtkAudio::BorrowSource() {
  for (int i = 0; i < kEffectChannels; ++i) {
    gxtkChannel& lender = channels[i];
    if (!lender.source || ChannelState(i) != kChannelStopped) continue;
    const ALuint source = lender.source;
    lender.source = 0;
    return source;
  }
  return 0;
}

// [SECTION] Samples and buffers

gxtkSample::~gxtkSample() {
  if (alBuffer) discarded.push_back(alBuffer);
}

void gxtkSample::Discard() {
  if (!alBuffer) return;
  discarded.push_back(alBuffer);
  alBuffer = 0;
}

void gxtkAudio::FlushDiscarded() {
  if (discarded.empty()) return;
  // A buffer can only be deleted once no source holds it; stopped sounds let theirs go. The
  // music's stream buffers are the mixer's own and are never discarded: a stream that ran dry
  // keeps its queue.
  for (gxtkChannel& channel : channels) {
    if (&channel == &channels[kMusicChannel] && music.stream) continue;
    if (channel.state != kChannelStopped && SourceState(channel.source) == AL_STOPPED)
      alSourcei(channel.source, AL_BUFFER, 0);
  }
  size_t kept = 0;
  for (const ALuint buffer : discarded) {
    alGetError();
    alDeleteBuffers(1, &buffer);
    // Refused while a source still holds it: tried again at the next flush. A name that is
    // no buffer at all (any more) is dropped rather than retried for ever.
    if (alGetError() != AL_NO_ERROR && alIsBuffer(buffer)) discarded[kept++] = buffer;
  }
  discarded.resize(kept);
}

gxtkSample* gxtkAudio::LoadSample(String path) {
  FlushDiscarded();
  gxtkSample* sample = gc_new<gxtkSample>();
  return LoadSample__UNSAFE__(sample, path) ? sample : nullptr;
}

bool gxtkAudio::LoadSample__UNSAFE__(gxtkSample* sample, String path) {
  if (!KXGame::_game) return false;
  int length = 0, channel_count = 0, bytes_per_sample = 0, hertz = 0;
  unsigned char* data =
      KXGame::_game->LoadAudioData(path, &length, &channel_count, &bytes_per_sample, &hertz);
  if (!data) return false;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // The loaders keep the whole block within one int.
  const int64_t bytes = int64_t{length} * channel_count * bytes_per_sample;
  alBufferData(buffer, FormatOf(bytes_per_sample, channel_count), data, static_cast<ALsizei>(bytes),
               hertz);
  std::free(data);
  sample->SetBuffer(buffer);
  return true;
}

// [SECTION] Playing

int gxtkAudio::PlaySample(gxtkSample* sample, int channel, int flags) {
  FlushDiscarded();
  gxtkChannel* record = Channel(channel);
  if (!record || !sample) return -1;
  if (channel == kMusicChannel) StopStream();  // the sample takes the music source's queue
  const ALuint source = record->AL_Source();
  if (!source) return -1;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(sample->alBuffer));
  alSourcei(source, AL_LOOPING, flags != 0 ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
  // Stored through the write barrier: the channel may be the only holder of the sample.
  record->sample = sample;
  record->state = kChannelPlaying;
  record->flags = flags;
  return 0;
}

int gxtkAudio::StopChannel(int channel) {
  gxtkChannel* record = Channel(channel);
  if (record && record->state != kChannelStopped) {
    alSourceStop(record->source);
    record->state = kChannelStopped;
  }
  return 0;
}

int gxtkAudio::PauseChannel(int channel) {
  gxtkChannel* record = Channel(channel);
  if (channel == kMusicChannel) StreamMusic();
  if (record && record->state == kChannelPlaying) {
    if (SourceState(record->source) == AL_STOPPED &&
        !(channel == kMusicChannel && StreamHasMore())) {
      record->state = kChannelStopped;
    } else {
      alSourcePause(record->source);
      record->state = kChannelPaused;
    }
  }
  return 0;
}

int gxtkAudio::ResumeChannel(int channel) {
  gxtkChannel* record = Channel(channel);
  if (record && record->state == kChannelPaused) {
    alSourcePlay(record->source);
    record->state = kChannelPlaying;
  }
  return 0;
}

int gxtkAudio::ChannelState(int channel) {
  gxtkChannel* record = Channel(channel);
  if (!record) return kChannelStopped;
  // Music that ran dry is not over: it is refilled and goes on (or waits for the resumption).
  if (channel == kMusicChannel) StreamMusic();
  if (record->state == kChannelPlaying && SourceState(record->source) == AL_STOPPED &&
      !(channel == kMusicChannel && StreamHasMore()))
    record->state = kChannelStopped;
  return record->state;
}

// [SECTION] Volume, pan and rate
// These act on the channel's source whether or not it sounds, and last into later plays.

int gxtkAudio::SetVolume(int channel, float gain) {
  gxtkChannel* record = Channel(channel);
  if (const ALuint source = record ? record->AL_Source() : 0) alSourcef(source, AL_GAIN, gain);
  return 0;
}

int gxtkAudio::SetPan(int channel, float pan) {
  gxtkChannel* record = Channel(channel);
  if (const ALuint source = record ? record->AL_Source() : 0)
    alSource3f(source, AL_POSITION, std::sin(pan), 0.0f, -std::cos(pan));
  return 0;
}

int gxtkAudio::SetRate(int channel, float rate) {
  gxtkChannel* record = Channel(channel);
  if (const ALuint source = record ? record->AL_Source() : 0) alSourcef(source, AL_PITCH, rate);
  return 0;
}

// [SECTION] Music

int gxtkAudio::PrepareMusic(String path) {
  KXDataKind kind = KXDataKind::kWav;
  const bool streams = KXSoundKind(path, &kind) && kind == KXDataKind::kOgg;
  if (path == musicPath && (streams ? musicFile != nullptr : lastMusic != nullptr)) {
    // Kept from the last time: a stream over the bytes already read starts it again.
    if (streams && !musicReady) musicReady = KXOggStream::Open(musicFile, nullptr);
    return !streams || musicReady ? 0 : -1;
  }
  musicPath = path;
  lastMusic = nullptr;
  musicFile = nullptr;
  musicReady = nullptr;
  if (!streams) {
    lastMusic = LoadSample(path);
    return lastMusic ? 0 : -1;
  }
  musicReady = KXOpenOggStream(path, &musicFile);
  if (musicReady && FormatOf(2, musicReady->Channels()) == 0) {
    KXReportFileProblem(path, std::to_string(musicReady->Channels()) +
                                  " channels: only mono and stereo sound plays");
    musicReady = nullptr;
    musicFile = nullptr;
  }
  return musicReady ? 0 : -1;
}

int gxtkAudio::PlayMusic(String path, int flags) {
  StopMusic();
  if (PrepareMusic(path) != 0) return -1;
  if (musicReady) return PlayStream(flags);
  PlaySample(lastMusic, kMusicChannel, flags);
  return 0;
}

int gxtkAudio::PlayStream(int flags) {
  StopStream();
  gxtkChannel& record = channels[kMusicChannel];
  const ALuint source = record.AL_Source();
  if (!source) return 0;  // nothing can play now; the file itself is fine
  if (!music.buffers[0]) {
    alGetError();
    alGenBuffers(gxtkMusicStream::kBuffers, music.buffers);
    if (alGetError() != AL_NO_ERROR) {
      std::fill(std::begin(music.buffers), std::end(music.buffers), 0);
      return 0;
    }
    music.idle.reserve(gxtkMusicStream::kBuffers);
  }
  music.stream = std::move(musicReady);
  music.loop = flags != 0;
  music.ended = false;
  music.idle.assign(std::begin(music.buffers), std::end(music.buffers));
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alSourcei(source, AL_LOOPING, AL_FALSE);  // the stream loops itself
  if (QueueIdleBuffers(source) == 0) {
    KXReportFileProblem(musicPath, "no sound in it");
    StopStream();
    return -1;
  }
  alSourcePlay(source);
  record.sample = nullptr;
  record.state = kChannelPlaying;
  record.flags = flags;
  return 0;
}

int gxtkAudio::FillStreamBuffer(ALuint buffer) {
  KXOggStream& stream = *music.stream;
  const int channel_count = stream.Channels();
  // The same size every time, so the vector is allocated once.
  music.pcm.resize(static_cast<size_t>(gxtkMusicStream::kFrames) * channel_count);
  int frames = 0;
  bool rewound = false;  // a stream that gives nothing right after starting again has ended
  while (frames < gxtkMusicStream::kFrames && !music.ended) {
    const int got = stream.Read(music.pcm.data() + static_cast<size_t>(frames) * channel_count,
                                gxtkMusicStream::kFrames - frames);
    frames += got;
    if (frames == gxtkMusicStream::kFrames) break;
    // The stream is at its end: looped music goes on from its first frame in the same buffer,
    // so no gap opens at the seam.
    if (!music.loop || (got == 0 && rewound) || !stream.Rewind()) {
      music.ended = true;
    }
    rewound = true;
  }
  if (frames > 0) {
    alBufferData(buffer, FormatOf(2, channel_count), music.pcm.data(),
                 static_cast<ALsizei>(frames * channel_count * 2), stream.Hertz());
  }
  return frames;
}

int gxtkAudio::QueueIdleBuffers(ALuint source) {
  int queued = 0;
  while (!music.idle.empty() && !music.ended) {
    const ALuint buffer = music.idle.back();
    if (FillStreamBuffer(buffer) == 0) break;
    music.idle.pop_back();
    alSourceQueueBuffers(source, 1, &buffer);
    ++queued;
  }
  return queued;
}

void gxtkAudio::StreamMusic() {
  gxtkChannel& record = channels[kMusicChannel];
  const ALuint source = record.source;
  if (!music.stream || !source || record.state == kChannelStopped) return;
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    if (buffer) music.idle.push_back(buffer);
  }
  QueueIdleBuffers(source);
  // Every buffer was played before this refill: the source stopped with frames still to come.
  // Neither a suspension nor the game's pause is ended here.
  if (record.state == kChannelPlaying && !suspended && SourceState(source) == AL_STOPPED) {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(source);
  }
}

void gxtkAudio::StopStream() {
  if (!music.stream) return;
  if (const ALuint source = channels[kMusicChannel].source) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  music.stream = nullptr;
  music.idle.clear();
  music.ended = false;
}

bool gxtkAudio::StreamHasMore() const { return music.stream && !music.ended; }

int gxtkAudio::StopMusic() { return StopChannel(kMusicChannel); }
int gxtkAudio::PauseMusic() { return PauseChannel(kMusicChannel); }
int gxtkAudio::ResumeMusic() { return ResumeChannel(kMusicChannel); }
int gxtkAudio::MusicState() { return ChannelState(kMusicChannel); }
int gxtkAudio::SetMusicVolume(float gain) { return SetVolume(kMusicChannel, gain); }

// [SECTION] Suspension and the collector

void gxtkAudio::Suspend() {
  suspended = true;
  for (gxtkChannel& channel : channels) {
    if (channel.state == kChannelPlaying && SourceState(channel.source) == AL_PLAYING)
      alSourcePause(channel.source);
  }
}

void gxtkAudio::Resume() {
  suspended = false;
  for (gxtkChannel& channel : channels) {
    if (channel.state == kChannelPlaying && SourceState(channel.source) == AL_PAUSED)
      alSourcePlay(channel.source);
  }
  StreamMusic();  // music that ran dry just before the suspension goes on too
}

void gxtkAudio::mark() {
  gc_mark_q(lastMusic);
  for (gxtkChannel& channel : channels) {
    if (channel.state != kChannelStopped && SourceState(channel.source) != AL_STOPPED) {
      gc_mark_q(channel.sample);
    } else {
      // Its sound is over: the sample may now be collected, and the record forgets it so
      // that it never holds a reference to a destroyed object.
      channel.sample = nullptr;
    }
  }
}
