// slingward-sim's output files: the dump line, the draw list, the screenshot, the WAV file.
//
// [SECTION] Dump line
// [SECTION] Draw list
// [SECTION] Screenshot
// [SECTION] WAV file
#include "tools/sim/outputs.h"

#include <stb/stb_image_write.h>

#include <vector>

#include "game/records.h"
#include "kova/globals.h"
#include "kova/save.h"
#include "tools/sim/text.h"

// [SECTION] Dump line

namespace {

void AppendField(std::string& out, const char* name, float value) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendNumber(out, value);
}

}  // namespace

constexpr int kOnlineBoards = 3;  // the boards the score service sends

void AppendDumpLine(std::string& out, int64_t update, bool suspended, const int* sfx,
                    int sfx_count) {
  const Array<float>& plr = kx_kova_plr;
  const Array<int>& set = kx_kova_KOVA_Set;
  const Array<int>& menu = kx_kova_KOVA_MenuPos;
  int creatures = 0, shells = 0;
  for (int k = 1; k <= kCreatureSlots; ++k) {
    creatures += plr[RimRecord(k) + kRimState] == float(kRimCreature);
  }
  for (int s = 0; s < kShells; ++s) shells += plr[ShellRecord(s) + kShellLife] > 0;

  out += "{\"u\":";
  out += std::to_string(update);
  out += suspended ? ",\"suspended\":true" : ",\"suspended\":false";
  const struct {
    const char* name;
    float value;
  } fields[] = {
      {"mode", float(kx_kova_KOVA_GameMode)},
      {"overlay", float(kx_kova_KOVA_OptCred)},
      {"loader", float(kx_kova_KOVA_Loader)},
      {"paused", float(kx_kova_KOVA_Paused)},
      {"end", float(kx_kova_KOVA_EndofGame)},
      {"reason", float(kx_kova_KOVA_EndReason)},
      {"type", float(kx_kova_KOVA_GameType)},
      {"score", plr[kPlrScore]},
      {"kills", plr[kPlrKills]},
      {"creatures", float(creatures)},
      {"shells", float(shells)},
      {"aim", plr[RimRecord(kPlayerRecord) + kRimAim]},
      {"entries", float(kx_kova_Bufferup)},
      {"shown_score", plr[kPlrShownScore]},
      {"saves", float(KovaSavesMade())},
      {"plays", float(set[kSetGamesPlayed])},
      {"can_send", float(kx_kova_KOVA_CanSend)},
      {"online", float(kx_kova_KOVA_OnlineBoard)},
      {"fullscreen", float(kx_kova_KOVA_Fullscreen)},
      {"music_volume", float(set[kSetMusicVolume])},
      {"sfx_volume", float(set[kSetEffectsVolume])},
      {"invert_left", float(set[kSetInvertLeftY])},
      {"invert_right", float(set[kSetInvertRightY])},
      {"screenshot_mode", float(kx_kova_KOVA_ScreenshotMode)},
      {"framerate", float(kx_kova_KOVA_DebugMode)},
      {"options_row", float(menu[kMenuOptionsCursor])},
      {"options_scroll", float(menu[kMenuOptionsScroll])},
      {"pause_row", float(menu[kMenuPauseCursor])},
      {"pause_icons", float(menu[kMenuPauseIcons])},
      {"rally", kx_kova_paused[kToyRally]},
      {"best", kx_kova_paused[kToyBest]},
      {"credit", float(kx_kova_KOVA_CredTickB)},
      {"credit_turn", float(kx_kova_KOVA_CredTickA)},
      {"name_box", float(menu[kMenuNameCursor])},
  };
  for (const auto& f : fields) AppendField(out, f.name, f.value);
  out += ",\"name\":[";
  for (int i = 0; i < kNameCharacters; ++i) {
    if (i > 0) out += ',';
    // A slot of a hand-edited record may hold any int: the character code is worked out wide.
    out += std::to_string(int64_t{kx_kova_KOVA_Username[i]} + 32);
  }
  out += "]";
  // The online boards as the menu's panel shows them: boards 1..3, five places each.
  out += ",\"online_scores\":[";
  for (int b = 1; b <= kOnlineBoards; ++b) {
    for (int k = 0; k < kBoardPlaces; ++k) {
      if (b > 1 || k > 0) out += ',';
      out += std::to_string(kx_kova_KOVA_OnScore[b * kBoardInts + kBoardBest + k]);
    }
  }
  out += "]";
  out += ",\"sfx\":[";
  for (int i = 0; i < sfx_count; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(sfx[i]);
  }
  out += "]";
  AppendField(out, "music", float(kx_kova_KOVA_MusicPlaying));
  out += "}";
}

// [SECTION] Draw list

namespace {

// The columns of a line: the entry's element for each. Images have their own order (x, y,
// frame in the entry); every other kind shows its first three parameters in the same
// columns, the third where an image's frame is.
constexpr int kColumnSlot = kEntrySlot;
constexpr int kColumnFrame = kEntryParam + 2;
constexpr int kColumnX = kEntryParam;
constexpr int kColumnY = kEntryParam + 1;
constexpr int kColumns[] = {kEntryKind,  kColumnSlot,    kColumnFrame, kColumnX,
                            kColumnY,    kEntryRotation, kEntryScaleX, kEntryScaleY,
                            kEntryAlpha, kEntryRed,      kEntryGreen,  kEntryBlue};

// How many of its parameters (up to the three shown) an entry of the kind was given: the
// elements past them hold whatever an older entry left there, so they show as 0.
int ParametersOf(float kind) {
  switch (static_cast<int>(kind)) {
    case kKindImage:
    case kKindRect:
    case kKindOval:
    case kKindTriangle:
    case kKindLine:
      return 3;
    case kKindBlend:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

bool WriteDrawList(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const Array<float>& list = kx_kova_KOVA_Buffer;
  std::string line;
  for (int e = 0; e < kx_kova_Bufferup; ++e) {
    const int base = e * kEntryFloats;
    const float kind = list[base + kEntryKind];
    const int given = ParametersOf(kind);
    line.clear();
    for (const int column : kColumns) {
      if (!line.empty()) line += ' ';
      const bool unset =
          column == kColumnSlot ? kind != float(kKindImage) : column >= kEntryParam + given;
      AppendNumber(line, unset ? 0.0f : list[base + column]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
  }
  const bool written = !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

// [SECTION] Screenshot

bool WriteScreenshot(const std::string& path, int width, int height) {
  Array<int> argb(width * height);
  kx_graphics_device->ReadPixels(argb, 0, 0, width, height, 0, width);
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const auto pixel = static_cast<uint32_t>(argb[int(i)]);
    rgb[3 * i] = static_cast<unsigned char>(pixel >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(pixel >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(pixel);
  }
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

// [SECTION] WAV file

namespace {

constexpr int kWavChannels = 2;
constexpr int kWavBytesPerSample = 2;
constexpr int kWavBytesPerFrame = kWavChannels * kWavBytesPerSample;
constexpr uint32_t kWavHeaderBytes = 44;  // RIFF header, 16-byte "fmt " chunk, data header
constexpr uint32_t kWavPcm = 1;

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

SimWav::~SimWav() {
  if (file_) std::fclose(file_);
}

bool SimWav::Open(const std::string& path, int hertz) {
  hertz_ = hertz;
  frames_ = 0;
  file_ = std::fopen(path.c_str(), "wb");
  return file_ && WriteHeader();
}

bool SimWav::WriteHeader() {
  const uint32_t data_bytes = frames_ * kWavBytesPerFrame;
  std::string header = "RIFF";
  PutLe(header, kWavHeaderBytes - 8 + data_bytes, 4);
  header += "WAVEfmt ";
  PutLe(header, 16, 4);
  PutLe(header, kWavPcm, 2);
  PutLe(header, kWavChannels, 2);
  PutLe(header, uint32_t(hertz_), 4);
  PutLe(header, uint32_t(hertz_) * kWavBytesPerFrame, 4);  // bytes per second
  PutLe(header, kWavBytesPerFrame, 2);                     // block align
  PutLe(header, 8 * kWavBytesPerSample, 2);                // bits per sample
  header += "data";
  PutLe(header, data_bytes, 4);
  return std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
         std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
}

bool SimWav::Append(const int16_t* samples, int frames) {
  // The RIFF sizes are 32-bit: about 6.7 hours of sound.
  constexpr uint32_t kMaxFrames = (UINT32_MAX - kWavHeaderBytes) / kWavBytesPerFrame;
  if (!file_ || frames < 0 || uint32_t(frames) > kMaxFrames - frames_) return false;
  std::string bytes;
  bytes.reserve(size_t(frames) * kWavBytesPerFrame);
  for (int i = 0; i < frames * kWavChannels; ++i) {
    PutLe(bytes, static_cast<uint16_t>(samples[i]), kWavBytesPerSample);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  frames_ += uint32_t(frames);
  return WriteHeader();
}
