// The sound effects: short synthesized sounds (oscillators with pitch and volume envelopes,
// filtered noise) and the 16-bit PCM WAV writer.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/contentgen/assets.h"

namespace cg {

namespace {

constexpr float kTwoPi = 6.28318530717959f;

std::vector<float> Silence(float seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kSampleRate), 0.0f);
}

// Seeded white noise in -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : rng_(seed) {}
  float Next() { return rng_.Uniform() * 2 - 1; }

 private:
  Rng rng_;
};

// One-pole low-pass; `cutoff` in Hz.
class OnePole {
 public:
  float Run(float x, float cutoff) {
    float k = 1 - std::exp(-kTwoPi * cutoff / kSampleRate);
    y_ += (x - y_) * k;
    return y_;
  }

 private:
  float y_ = 0;
};

// Adds a sine sweep from f0 to f1 (exponential glide) with an attack/decay envelope.
void AddSweep(std::vector<float>& out, float start, float len, float f0, float f1, float gain,
              float decay, float shape = 0) {
  float phase = 0;
  size_t s0 = static_cast<size_t>(start * kSampleRate);
  size_t n = static_cast<size_t>(len * kSampleRate);
  for (size_t i = 0; i < n && s0 + i < out.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float f = f0 * std::pow(f1 / f0, std::min(1.0f, t / len));
    phase += kTwoPi * f / kSampleRate;
    float env = std::min(1.0f, t / 0.004f) * std::exp(-t / decay);
    float w = std::sin(phase);
    // `shape` > 0 squares the wave off toward a brighter tone.
    if (shape > 0) w = std::tanh(w * (1 + shape * 6)) / std::tanh(1 + shape * 6);
    out[s0 + i] += w * env * gain;
  }
}

// Normalises to the given peak and fades the last few milliseconds so nothing clicks.
void Finish(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
  size_t fade = std::min<size_t>(s.size(), kSampleRate / 200);
  for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
}

}  // namespace

std::vector<float> MakeShot() {
  // "Pew": a bright falling chirp with a fainter echo, over a puff of noise.
  std::vector<float> s = Silence(0.32f);
  AddSweep(s, 0, 0.22f, 1900, 260, 0.8f, 0.08f, 0.4f);
  AddSweep(s, 0.045f, 0.2f, 1500, 240, 0.25f, 0.07f, 0.2f);
  Noise n(11);
  OnePole lp;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    s[i] += lp.Run(n.Next(), 3000) * 0.5f * std::exp(-t / 0.03f);
  }
  Finish(s, 0.85f);
  return s;
}

std::vector<float> MakeImpact() {
  // A deep thump (a sine dropping to sub-bass) with a crunchy burst of darkening noise.
  std::vector<float> s = Silence(0.7f);
  AddSweep(s, 0, 0.5f, 140, 38, 1.0f, 0.16f, 0.3f);
  Noise n(22);
  OnePole lp, lp2;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float cutoff = 200 + 4200 * std::exp(-t / 0.05f);
    float x = lp2.Run(lp.Run(n.Next(), cutoff), cutoff);
    s[i] += x * 1.6f * std::exp(-t / 0.12f);
  }
  for (float& v : s) v = std::tanh(v * 1.4f);
  Finish(s, 0.9f);
  return s;
}

std::vector<float> MakeKill() {
  // A bright pop: a click, a quick rising two-note blip and a sparkle tail.
  std::vector<float> s = Silence(0.45f);
  Noise n(33);
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    s[i] += n.Next() * 0.7f * std::exp(-t / 0.008f);
  }
  AddSweep(s, 0.0f, 0.09f, 520, 1040, 0.7f, 0.05f, 0.5f);
  AddSweep(s, 0.06f, 0.3f, 1318, 1400, 0.5f, 0.08f, 0.2f);
  AddSweep(s, 0.1f, 0.3f, 2637, 2700, 0.25f, 0.06f);
  Finish(s, 0.85f);
  return s;
}

std::vector<float> MakeJingle() {
  // A rising arpeggio (A minor to C major, bell tones) ending on a held chord.
  std::vector<float> s = Silence(1.5f);
  const float notes[] = {440.0f, 523.25f, 659.26f, 880.0f};
  for (int i = 0; i < 4; ++i) {
    float start = 0.11f * i;
    AddSweep(s, start, 1.5f - start, notes[i], notes[i], 0.5f, 0.35f + 0.1f * i);
    AddSweep(s, start, 1.5f - start, notes[i] * 2.01f, notes[i] * 2.01f, 0.12f, 0.15f);
  }
  AddSweep(s, 0.44f, 1.0f, 523.25f, 523.25f, 0.3f, 0.4f);
  AddSweep(s, 0.44f, 1.0f, 1046.5f, 1046.5f, 0.2f, 0.3f);
  Finish(s, 0.8f);
  return s;
}

std::vector<float> MakeClick() {
  // A short, soft tick for cursor moves.
  std::vector<float> s = Silence(0.06f);
  AddSweep(s, 0, 0.06f, 2200, 1400, 0.8f, 0.012f, 0.3f);
  Finish(s, 0.7f);
  return s;
}

std::vector<float> MakeChime() {
  // Two bright notes a fifth apart for confirms.
  std::vector<float> s = Silence(0.45f);
  AddSweep(s, 0, 0.45f, 1318.5f, 1318.5f, 0.6f, 0.09f, 0.1f);
  AddSweep(s, 0.07f, 0.38f, 1975.5f, 1975.5f, 0.6f, 0.12f, 0.1f);
  AddSweep(s, 0.07f, 0.38f, 3951, 3951, 0.1f, 0.05f);
  Finish(s, 0.8f);
  return s;
}

namespace {

void PutLe(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 255));
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<float>& mono) {
  // RIFF/WAVE, PCM, mono, 16-bit, 44.1 kHz.
  const uint32_t data_bytes = static_cast<uint32_t>(mono.size() * 2);
  std::vector<unsigned char> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutLe(b, 36 + data_bytes, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(b, 16, 4);               // fmt chunk size
  PutLe(b, 1, 2);                // PCM
  PutLe(b, 1, 2);                // channels
  PutLe(b, kSampleRate, 4);      // frames per second
  PutLe(b, kSampleRate * 2, 4);  // bytes per second
  PutLe(b, 2, 2);                // bytes per frame
  PutLe(b, 16, 2);               // bits per sample
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe(b, data_bytes, 4);
  for (float v : mono) {
    long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    PutLe(b, static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xffff, 2);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace cg
