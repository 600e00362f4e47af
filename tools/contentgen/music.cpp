// The in-game music: a composed loop in A minor at 125 beats per minute (drums, bass, pad,
// arpeggio and lead), rendered into a circular buffer so notes and echoes that run past the end
// continue at the start.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/contentgen/assets.h"

namespace cg {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// 125 beats per minute makes a sixteenth note a whole number of samples.
constexpr int kSixteenth = kSampleRate * 60 / 125 / 4;  // 5292 samples
constexpr int kBar = kSixteenth * 16;
constexpr int kBars = 32;  // 61.44 seconds
constexpr int kLoop = kBar * kBars;

float Midi(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12); }

// The loop: interleaved stereo, written modulo its length.
struct Loop {
  std::vector<float> lr = std::vector<float>(static_cast<size_t>(kLoop) * 2, 0.0f);
  void Add(long pos, float l, float r) {
    size_t i = static_cast<size_t>(((pos % kLoop) + kLoop) % kLoop) * 2;
    lr[i] += l;
    lr[i + 1] += r;
  }
};

// Band-limited sawtooth step (polynomial correction at the wrap).
float PolyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

class Saw {
 public:
  float Next(float freq) {
    float dt = freq / kSampleRate;
    float v = 2 * phase_ - 1 - PolyBlep(phase_, dt);
    phase_ += dt;
    if (phase_ >= 1) phase_ -= 1;
    return v;
  }
  void Set(float p) { phase_ = p; }

 private:
  float phase_ = 0;
};

// Resonant state-variable low-pass.
class Svf {
 public:
  float Run(float x, float cutoff, float q) {
    float f = 2 * std::sin(3.14159265f * std::min(cutoff, 8000.0f) / (2 * kSampleRate));
    low_ += f * band_;
    float high = x - low_ - q * band_;
    band_ += f * high;
    return low_;
  }

 private:
  float low_ = 0, band_ = 0;
};

// Equal-power pan, -1 left .. 1 right.
void Pan(float pan, float& l, float& r) {
  float a = (pan + 1) * 0.25f * 3.14159265f;
  l = std::cos(a);
  r = std::sin(a);
}

// ---- Drums -----------------------------------------------------------------------------

void Kick(Loop& out, long at, float gain) {
  float phase = 0;
  for (int i = 0; i < kSampleRate / 3; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float f = 45 + 110 * std::exp(-t / 0.03f);
    phase += kTwoPi * f / kSampleRate;
    float v = std::sin(phase) * std::exp(-t / 0.16f) * gain;
    v += 0.3f * gain * std::min(1.0f, i / 12.0f) * std::exp(-i / 40.0f);  // beater click
    out.Add(at + i, v, v);
  }
}

void Snare(Loop& out, long at, float gain, Rng& rng) {
  Svf hp;
  float phase = 0;
  for (int i = 0; i < kSampleRate / 4; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float n = rng.Uniform() * 2 - 1;
    float bright = n - hp.Run(n, 1200, 1.0f);  // high part of the noise
    phase += kTwoPi * 190 / kSampleRate;
    float v =
        (bright * 0.8f * std::exp(-t / 0.07f) + std::sin(phase) * 0.5f * std::exp(-t / 0.04f)) *
        gain;
    float l, r;
    Pan(0.1f, l, r);
    out.Add(at + i, v * l, v * r);
  }
}

void Hat(Loop& out, long at, float gain, float decay, Rng& rng) {
  Svf lp;
  for (int i = 0; i < static_cast<int>(decay * 6 * kSampleRate); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float n = rng.Uniform() * 2 - 1;
    float v = (n - lp.Run(n, 6000, 1.0f)) * std::exp(-t / decay) * gain;
    float l, r;
    Pan(-0.3f, l, r);
    out.Add(at + i, v * l, v * r);
  }
}

// ---- Pitched voices --------------------------------------------------------------------

// Plucky bass: saw through a low-pass whose cutoff falls after each attack.
void Bass(Loop& out, long at, int len, float note, float gain) {
  Saw a, b;
  b.Set(0.5f);
  Svf f;
  float freq = Midi(note);
  for (int i = 0; i < len + kSampleRate / 20; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float env = std::min(1.0f, t / 0.003f) * (i < len ? 1.0f : std::exp(-(i - len) / 300.0f));
    float cutoff = 180 + 1400 * std::exp(-t / 0.07f);
    float v = f.Run(a.Next(freq) * 0.6f + b.Next(freq * 1.005f) * 0.4f, cutoff, 0.5f);
    v = std::tanh(v * 1.5f) * env * gain;
    out.Add(at + i, v, v);
  }
}

// Warm pad: three detuned saws per chord note, slow attack and release, spread in stereo.
void Pad(Loop& out, long at, int len, const std::vector<float>& notes, float gain) {
  for (size_t k = 0; k < notes.size(); ++k) {
    Saw s[3];
    Svf fl, fr;
    for (int j = 0; j < 3; ++j) s[j].Set(0.33f * j + 0.1f * k);
    float freq = Midi(notes[k]);
    int tail = kSampleRate / 2;
    for (int i = 0; i < len + tail; ++i) {
      float t = static_cast<float>(i) / kSampleRate;
      float env = std::min(1.0f, t / 0.25f) *
                  (i < len ? 1.0f : std::exp(-static_cast<float>(i - len) / (0.12f * kSampleRate)));
      float a = s[0].Next(freq * 0.996f), b = s[1].Next(freq), c = s[2].Next(freq * 1.004f);
      float cut = 900 + 500 * std::sin(kTwoPi * t * 0.25f);
      float l = fl.Run(a + 0.6f * b, cut, 1.2f), r = fr.Run(c + 0.6f * b, cut, 1.2f);
      out.Add(at + i, l * env * gain, r * env * gain);
    }
  }
}

// Bright pluck for arpeggios (triangle-ish with fast decay).
void Pluck(Loop& out, long at, float note, float gain, float pan) {
  float freq = Midi(note), phase = 0;
  float l, r;
  Pan(pan, l, r);
  for (int i = 0; i < kSampleRate / 4; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    phase += freq / kSampleRate;
    phase -= std::floor(phase);
    float tri = 4 * std::fabs(phase - 0.5f) - 1;
    float v = (tri + 0.3f * std::sin(kTwoPi * phase * 2)) * std::min(1.0f, t / 0.002f) *
              std::exp(-t / 0.09f) * gain;
    out.Add(at + i, v * l, v * r);
  }
}

// Lead: a pulse wave with delayed vibrato, softened by a low-pass.
void Lead(Loop& out, long at, int len, float note, float gain) {
  float freq = Midi(note), phase = 0;
  Svf f;
  int tail = kSampleRate / 8;
  for (int i = 0; i < len + tail; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float vib = 1 + 0.006f * std::sin(kTwoPi * 5.5f * t) * std::min(1.0f, t / 0.3f);
    phase += freq * vib / kSampleRate;
    phase -= std::floor(phase);
    float pulse = phase < 0.35f ? 1.0f : -1.0f;
    float env = std::min(1.0f, t / 0.01f) * (0.75f + 0.25f * std::exp(-t / 0.1f)) *
                (i < len ? 1.0f : std::exp(-static_cast<float>(i - len) / (0.03f * kSampleRate)));
    float v = f.Run(pulse, 2600 + 1200 * std::exp(-t / 0.15f), 0.9f) * env * gain;
    out.Add(at + i, v, v);
  }
}

// ---- The score -------------------------------------------------------------------------

struct Chord {
  float root;  // bass note (MIDI)
  std::vector<float> pad;
  std::vector<float> arp;
};

const Chord kAm{45, {57, 60, 64}, {69, 72, 76, 81}};
const Chord kF{41, {57, 60, 65}, {65, 69, 72, 77}};
const Chord kC{48, {55, 60, 64}, {67, 72, 76, 79}};
const Chord kG{43, {55, 59, 62}, {67, 71, 74, 79}};
const Chord kE{40, {56, 59, 64}, {68, 71, 76, 80}};
const Chord kDm{38, {57, 62, 65}, {62, 65, 69, 74}};

// Lead notes: (start in eighths within the bar, length in eighths, MIDI note).
struct Note {
  int bar, start, len;
  float note;
};

std::vector<Note> Melody(int first_bar, bool climax) {
  // Eight bars over Am F C G Am F C E (or ... G E for the climax).
  const float m[][12] = {
      {0, 2, 76, 2, 1, 74, 3, 1, 72, 4, 2, 74}, {0, 3, 77, 3, 1, 76, 4, 2, 72, 6, 2, 69},
      {0, 2, 67, 2, 2, 72, 4, 2, 76, 6, 2, 79}, {0, 2, 77, 2, 1, 76, 3, 1, 74, 4, 4, 71},
      {0, 3, 81, 3, 1, 79, 4, 2, 76, 6, 2, 72}, {0, 2, 77, 2, 2, 81, 4, 2, 79, 6, 2, 77},
      {0, 2, 76, 2, 2, 79, 4, 2, 84, 6, 2, 83}, {0, 4, 80, 4, 2, 83, 6, 2, 76, 0, 0, 0},
  };
  const float climax_end[][12] = {{0, 2, 74, 2, 2, 79, 4, 2, 83, 6, 2, 86},
                                  {0, 2, 88, 2, 1, 86, 3, 1, 83, 4, 4, 80}};
  std::vector<Note> out;
  for (int b = 0; b < 8; ++b) {
    const float* row = (climax && b >= 6) ? climax_end[b - 6] : m[b];
    for (int k = 0; k < 4; ++k) {
      if (row[k * 3 + 1] <= 0) continue;
      out.push_back({first_bar + b, static_cast<int>(row[k * 3]), static_cast<int>(row[k * 3 + 1]),
                     row[k * 3 + 2] + (climax ? 0 : 0)});
    }
  }
  return out;
}

// Ping-pong echo: each repeat crosses to the other side.
class PingPong {
 public:
  PingPong(int delay, float feedback)
      : line_(static_cast<size_t>(delay) * 2, 0.0f), delay_(delay), feedback_(feedback) {}
  void Run(float in_l, float in_r, float& out_l, float& out_r) {
    out_l = line_[pos_ * 2];
    out_r = line_[pos_ * 2 + 1];
    line_[pos_ * 2] = in_r + out_r * feedback_;
    line_[pos_ * 2 + 1] = in_l + out_l * feedback_;
    pos_ = (pos_ + 1) % static_cast<size_t>(delay_);
  }

 private:
  std::vector<float> line_;
  int delay_;
  float feedback_;
  size_t pos_ = 0;
};

// A small room: four damped feedback combs and two all-passes per side, the right side's
// lines slightly longer so the tail is wide.
class Room {
 public:
  Room() {
    const int combs[4] = {1557, 1617, 1491, 1422}, passes[2] = {556, 441};
    for (int side = 0; side < 2; ++side) {
      for (int len : combs) comb_[side].push_back(Line(len + side * 23));
      for (int len : passes) pass_[side].push_back(Line(len + side * 23));
    }
  }
  void Run(float in_l, float in_r, float& out_l, float& out_r) {
    float in = (in_l + in_r) * 0.5f;
    out_l = Side(0, in);
    out_r = Side(1, in);
  }

 private:
  struct Line {
    explicit Line(int n) : buf(static_cast<size_t>(n), 0.0f) {}
    std::vector<float> buf;
    size_t pos = 0;
    float low = 0;  // damping state of a comb
  };
  float Side(int side, float in) {
    float sum = 0;
    for (Line& c : comb_[side]) {
      float y = c.buf[c.pos];
      c.low = y * 0.75f + c.low * 0.25f;
      c.buf[c.pos] = in + c.low * 0.8f;
      c.pos = (c.pos + 1) % c.buf.size();
      sum += y;
    }
    for (Line& a : pass_[side]) {
      float y = a.buf[a.pos];
      a.buf[a.pos] = sum + y * 0.5f;
      a.pos = (a.pos + 1) % a.buf.size();
      sum = y - sum * 0.5f;
    }
    return sum * 0.25f;
  }
  std::vector<Line> comb_[2], pass_[2];
};

// Runs an effect twice round the loop and mixes the second pass in, so the tails of the last
// bars land on the first ones and the loop stays seamless.
template <typename Fx>
void LoopedEffect(std::vector<float>& lr, const std::vector<float>& send, Fx& fx, float wet) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < static_cast<size_t>(kLoop); ++i) {
      float l, r;
      fx.Run(send[i * 2], send[i * 2 + 1], l, r);
      if (pass == 1) {
        lr[i * 2] += l * wet;
        lr[i * 2 + 1] += r * wet;
      }
    }
}

}  // namespace

std::vector<float> MakeMusic() {
  // Sections of eight bars: the theme, a bridge, the theme climbing higher, and a groove with
  // no lead that runs back into the theme when the loop restarts.
  const Chord* song[kBars] = {
      &kAm, &kF, &kC,  &kG,  &kAm, &kF, &kC, &kE,  // theme
      &kF,  &kG, &kAm, &kAm, &kDm, &kF, &kE, &kE,  // bridge
      &kAm, &kF, &kC,  &kG,  &kAm, &kF, &kG, &kE,  // theme, climbing at the end
      &kAm, &kF, &kC,  &kG,  &kAm, &kF, &kC, &kE,  // groove with arpeggio
  };
  const int kBridge = 8, kClimax = 16, kGroove = 24;
  Loop mix, lead, pads;
  Rng rng(2024);
  for (int bar = 0; bar < kBars; ++bar) {
    long b0 = static_cast<long>(bar) * kBar;
    const Chord& ch = *song[bar];
    bool bridge = bar >= kBridge && bar < kClimax;
    bool groove = bar >= kGroove;  // no lead: pad and arpeggio carry the harmony
    // Drums: kick on every beat, snare on 2 and 4, sixteenth hats with offbeat accents, an
    // open hat before each fourth bar and a snare roll into the loop's restart.
    for (int beat = 0; beat < 4; ++beat) {
      long at = b0 + beat * 4L * kSixteenth;
      if (!(bridge && bar % 2 == 1 && beat == 3)) Kick(mix, at, 0.9f);
      if (beat % 2 == 1) Snare(mix, at, 0.55f, rng);
    }
    for (int s = 0; s < 16; ++s) {
      bool open = (bar % 4 == 3) && s == 14;
      Hat(mix, b0 + s * kSixteenth, s % 4 == 2 ? 0.28f : 0.14f, open ? 0.09f : 0.018f, rng);
    }
    if (bar == kBars - 1 || bar == kGroove - 1)
      for (int s = 12; s < 16; ++s) Snare(mix, b0 + s * kSixteenth, 0.25f + 0.08f * (s - 12), rng);
    // Bass: eighths on the root with an octave jump.
    const int octave[8] = {0, 0, 12, 0, 0, 12, 0, 7};
    for (int e = 0; e < 8; ++e)
      Bass(mix, b0 + e * 2L * kSixteenth, kSixteenth + kSixteenth / 2, ch.root + octave[e], 0.42f);
    // Pad: the chord held for the bar.
    Pad(pads, b0, kBar - kSixteenth / 2, ch.pad, bridge || groove ? 0.05f : 0.04f);
    // Arpeggio: sixteenths in the groove and the bridge, eighths under the theme.
    int step = bridge || groove ? 1 : 2;
    for (int s = 0; s < 16; s += step) {
      float note = ch.arp[(s / step) % ch.arp.size()] + (bridge && s >= 8 ? 12 : 0);
      Pluck(lead, b0 + s * kSixteenth, note, bridge ? 0.16f : (groove ? 0.15f : 0.1f),
            s % 2 ? 0.5f : -0.5f);
    }
  }
  for (int section : {0, kClimax}) {
    for (const Note& n : Melody(section, section == kClimax)) {
      long at = static_cast<long>(n.bar) * kBar + n.start * 2L * kSixteenth;
      Lead(lead, at, n.len * 2 * kSixteenth - kSixteenth / 4, n.note, 0.2f);
      if (section == kClimax)
        Lead(lead, at, n.len * 2 * kSixteenth - kSixteenth / 4, n.note - 12, 0.05f);
    }
  }
  std::vector<float> room_send(mix.lr.size());
  for (size_t i = 0; i < mix.lr.size(); ++i) {
    mix.lr[i] += lead.lr[i] + pads.lr[i];
    room_send[i] = pads.lr[i] + lead.lr[i] * 0.3f;
  }
  PingPong echo(kSixteenth * 3, 0.4f);
  LoopedEffect(mix.lr, lead.lr, echo, 0.45f);
  Room room;
  LoopedEffect(mix.lr, room_send, room, 0.35f);
  // Master: gentle saturation and a fixed peak level.
  float peak = 0;
  for (float& v : mix.lr) {
    v = std::tanh(v * 0.9f);
    peak = std::max(peak, std::fabs(v));
  }
  for (float& v : mix.lr) v *= 0.89f / peak;
  return mix.lr;
}

}  // namespace cg
