// The program driven through the X server, its frames read back and its sound measured.
#include "tests/e2e/e2e.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// The scale is the window's long side over 800 pixels per virtual unit: a 640 × 480 window gives
// 0.8. An empty image keeps the default of 1, so later divisions by scale_ never divide by zero.
Shot::Shot(X11Image image) : image_(std::move(image)) {
  // The virtual screen is 800 units on the window's long side.
  const int long_side = std::max(image_.width, image_.height);
  if (long_side > 0) scale_ = long_side / 800.0;
}

// Each corner is scaled, rounded and clamped to 0..width or 0..height, so x1 and y1 can equal the
// frame's size and callers loop with < (far edge exclusive). At scale 0.8, {300, 250, 200, 100}
// becomes 240, 200, 400, 280.
std::array<int, 4> Shot::Pixels(const Area& area) const {
  const auto clip = [](double v, int limit) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, limit);
  };
  return {clip(area.x * scale_, image_.width), clip(area.y * scale_, image_.height),
          clip((area.x + area.w) * scale_, image_.width),
          clip((area.y + area.h) * scale_, image_.height)};
}

// A zero-size area turns the point into its rounded pixel. A point that clamps onto the right or
// bottom edge (x0 == width) gives {-1, -1, -1}, as does an empty frame; negative coordinates clamp
// to 0 and read the edge pixel.
Rgb Shot::At(double x, double y) const {
  const auto [x0, y0, x1, y1] = Pixels({x, y, 0, 0});
  (void)x1;
  (void)y1;
  if (empty() || x0 >= image_.width || y0 >= image_.height) return {-1, -1, -1};
  const uint8_t* p = &image_.rgb[(static_cast<size_t>(y0) * image_.width + x0) * 3];
  return {p[0], p[1], p[2]};
}

// A pixel counts only when all three channels are within tolerance. An area clipped to nothing
// gives 0, not a division by zero.
double Shot::Share(const Area& area, Rgb colour, int tolerance) const {
  const auto [x0, y0, x1, y1] = Pixels(area);
  long near = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = &image_.rgb[(static_cast<size_t>(y) * image_.width + x0) * 3];
    for (int x = x0; x < x1; ++x, p += 3, ++all) {
      near += std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
              std::abs(p[2] - colour.b) <= tolerance;
    }
  }
  return all ? static_cast<double>(near) / all : 0;
}

// Pixel centres (+0.5) of the matches are averaged, then divided by scale_ to come back to virtual
// units. When nothing matches, *x and *y are left untouched.
bool Shot::Centre(const Area& area, Rgb colour, int tolerance, double* x, double* y) const {
  const auto [x0, y0, x1, y1] = Pixels(area);
  double sx = 0, sy = 0;
  long n = 0;
  for (int py = y0; py < y1; ++py) {
    const uint8_t* p = &image_.rgb[(static_cast<size_t>(py) * image_.width + x0) * 3];
    for (int px = x0; px < x1; ++px, p += 3) {
      if (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
          std::abs(p[2] - colour.b) <= tolerance) {
        sx += px + 0.5;
        sy += py + 0.5;
        ++n;
      }
    }
  }
  if (n == 0) return false;
  *x = sx / n / scale_;
  *y = sy / n / scale_;
  return true;
}

// Frames of different sizes count as wholly changed, e.g. a full-screen frame against a windowed
// one. Because the sizes match otherwise, one row offset indexes both frames.
double Shot::Changed(const Shot& other, const Area& area) const {
  if (other.width() != width() || other.height() != height()) return 1;
  const auto [x0, y0, x1, y1] = Pixels(area);
  long changed = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * image_.width;
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* a = &image_.rgb[(row + x) * 3];
      const uint8_t* b = &other.image_.rgb[(row + x) * 3];
      changed +=
          std::abs(a[0] - b[0]) > 48 || std::abs(a[1] - b[1]) > 48 || std::abs(a[2] - b[2]) > 48;
    }
  }
  return all ? static_cast<double>(changed) / all : 0;
}

// An empty shot writes nothing and adds no failure; a failed write is recorded against the test
// with the path.
void Shot::Save(const std::string& path) const {
  if (empty()) return;
  EXPECT_NE(stbi_write_png(path.c_str(), image_.width, image_.height, 3, image_.rgb.data(),
                           image_.width * 3),
            0)
      << path;
}

// args must not be empty, since the failure message reads args.front().
bool Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = RunProcess(argv, "", 20);
  EXPECT_EQ(r.status, 0) << "xdotool " << args.front() << ": " << r.err;
  return r.status == 0;
}

// The configuration is written before the child starts so that OpenAL Soft finds it at start-up.
// The caller's env entries are appended after the fixed ones. With no window within the wait, the
// constructor returns without focusing or moving the pointer.
Game::Game(const std::string& folder, const std::string& wav, const std::vector<std::string>& env) {
  // OpenAL Soft's wave-file backend stands in for the sound card.
  const std::string conf = folder + "/alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers = wave\nsample-type = int16\n[wave]\nfile = " << wav
                      << "\n";
  std::vector<std::string> all = {"ALSOFT_DRIVERS=", "ALSOFT_CONF=" + conf,
                                  "MESA_SHADER_CACHE_DISABLE=true"};
  all.insert(all.end(), env.begin(), env.end());
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{SLINGWARD_PATH}, all, folder);
  window_ = WaitForWindow("Slingward", 30);
  if (!has_window()) return;
  // Keys go to the focused window; the pointer rests in a corner where nothing reacts to it.
  Xdo({"windowfocus", std::to_string(window_.id)});
  Xdo({"mousemove", "--window", std::to_string(window_.id), "1", "1"});
}

// xdotool spaces the keys by delay_ms; the extra sleep after the last key gives it the same time
// to take effect before the caller reads a frame.
void Game::Keys(const std::vector<std::string>& keys, int delay_ms) {
  std::vector<std::string> args = {"key", "--delay", std::to_string(delay_ms)};
  args.insert(args.end(), keys.begin(), keys.end());
  Xdo(args);
  usleep(delay_ms * 1000);
}

void Game::Type(const std::string& text) { Xdo({"type", "--delay", "150", text}); }

// At least one frame is always read, so with seconds 0 the caller still gets a frame; between
// frames the poll sleeps 5 ms.
Shot Game::WaitFor(const std::function<bool(const Shot&)>& ready, double seconds) {
  const double deadline = MonotonicSeconds() + seconds;
  Shot shot = Grab();
  while (!ready(shot) && MonotonicSeconds() < deadline) {
    usleep(5 * 1000);
    shot = Grab();
  }
  return shot;
}

// The do-while checks at least once. Each pass waits up to 1 for a window of that title and
// compares its size. On a match it refocuses, since the window found may be a new one and keys go
// to the focused window.
bool Game::WaitForWindowOfSize(int width, int height, double seconds) {
  const double deadline = MonotonicSeconds() + seconds;
  do {
    const X11WindowInfo found = WaitForWindow("Slingward", 1);
    if (found.width == width && found.height == height) {
      window_ = found;
      Xdo({"windowfocus", std::to_string(window_.id)});
      return true;
    }
    usleep(50 * 1000);
  } while (MonotonicSeconds() < deadline);
  return false;
}

// The chunks after the 12-byte RIFF header are walked. In "fmt ", channels are at +10, the rate at
// +12 and the bits at +22 from the chunk start. Only 16-bit data is measured. A tenth at 44100 Hz
// stereo is 4410 × 2 × 2 = 17640 bytes, i.e. 8820 samples whose RMS is pushed; a trailing partial
// tenth is dropped.
std::vector<double> LoudnessPerTenth(const std::string& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> loudness;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return loudness;
  }
  const auto u16 = [&](size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
  };
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
  };
  int channels = 0, hertz = 0, bits = 0;
  // The sizes in the header are written only when the device closes: a data chunk whose size
  // was never written runs to the end of the file.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = u32(at + 4);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      channels = u16(at + 10);
      hertz = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
    } else if (id == "data") {
      if (channels <= 0 || hertz <= 0 || bits != 16) return loudness;
      const size_t begin = at + 8;
      const size_t end = size ? std::min(bytes.size(), begin + size) : bytes.size();
      const size_t per_tenth = static_cast<size_t>(hertz / 10) * channels * 2;
      for (size_t t = begin; t + per_tenth <= end; t += per_tenth) {
        double sum = 0;
        for (size_t s = t; s < t + per_tenth; s += 2) {
          const double v = static_cast<int16_t>(u16(s));
          sum += v * v;
        }
        loudness.push_back(std::sqrt(sum / (per_tenth / 2)));
      }
      return loudness;
    }
    // A chunk of odd size is followed by one pad byte.
    at += 8 + size + (size & 1);
  }
  return loudness;
}

// It must run inside a test, because the current test's info is dereferenced. The folder is named
// suite.test under KX_E2E_ARTEFACTS.
std::string ArtefactsFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string folder = KX_E2E_ARTEFACTS;
  folder += "/" + std::string(test->test_suite_name()) + "." + test->name();
  // A fresh folder: nothing of an earlier run is mistaken for this one's.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}
