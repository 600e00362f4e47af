// contentgen: writes the game's whole data folder (images, bitmap fonts, sound effects and the
// music) from code, deterministically, and optionally a contact sheet of every image.
//
//   contentgen --font DejaVuSans-Bold.ttf --out build/data [--contact-sheet sheet.png]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/contentgen/assets.h"

namespace {

using cg::Canvas;

struct Args {
  std::string font, out, contact_sheet;
};

bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (i + 1 >= argc) return false;
    if (k == "--font")
      a.font = argv[++i];
    else if (k == "--out")
      a.out = argv[++i];
    else if (k == "--contact-sheet")
      a.contact_sheet = argv[++i];
    else
      return false;
  }
  return !a.font.empty() && !a.out.empty();
}

// Scales a canvas down by an integer-free box filter so it fits in `max_side` pixels.
Canvas Thumbnail(const Canvas& src, int max_side) {
  float k = std::min(1.0f, static_cast<float>(max_side) / std::max(src.width(), src.height()));
  int w = std::max(1, static_cast<int>(src.width() * k)),
      h = std::max(1, static_cast<int>(src.height() * k));
  Canvas out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(x / k), x1 = std::max(x0 + 1, static_cast<int>((x + 1) / k));
      int y0 = static_cast<int>(y / k), y1 = std::max(y0 + 1, static_cast<int>((y + 1) / k));
      float acc[4] = {0, 0, 0, 0};
      int n = 0;
      for (int sy = y0; sy < std::min(y1, src.height()); ++sy)
        for (int sx = x0; sx < std::min(x1, src.width()); ++sx) {
          const float* p = src.At(sx, sy);
          for (int c = 0; c < 4; ++c) acc[c] += p[c];
          ++n;
        }
      float* d = out.At(x, y);
      for (int c = 0; c < 4; ++c) d[c] = n ? acc[c] / n : 0;
    }
  return out;
}

// All images on one page: each on a dark checkerboard (so transparency shows) with its name.
Canvas ContactSheet(const std::vector<std::pair<std::string, const Canvas*>>& images,
                    const cg::Font& font) {
  const int kTile = 512, kLabel = 36, kCols = 4;
  int rows = static_cast<int>((images.size() + kCols - 1) / kCols);
  Canvas page(kCols * (kTile + 16) + 16, rows * (kTile + kLabel + 16) + 16);
  cg::View(page).Shade([](float, float) { return cg::Hex(0x15151c); });
  for (size_t i = 0; i < images.size(); ++i) {
    int x = 16 + static_cast<int>(i % kCols) * (kTile + 16);
    int y = 16 + static_cast<int>(i / kCols) * (kTile + kLabel + 16);
    Canvas label = font.Render(images[i].first, 18, 1.0f, 0, cg::Solid(cg::Hex(0xe0e4f0)), 2);
    page.Draw(label, x, y);
    Canvas thumb = Thumbnail(*images[i].second, kTile);
    cg::View(page, x, y + kLabel, thumb.width(), thumb.height()).Shade([](float px, float py) {
      bool dark = (static_cast<int>(px / 16) + static_cast<int>(py / 16)) % 2;
      return cg::Hex(dark ? 0x2a2a36 : 0x3a3a48);
    });
    page.Draw(thumb, x, y + kLabel);
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: contentgen --font FILE.ttf --out DIR [--contact-sheet FILE.png]\n");
    return 2;
  }
  cg::Font font;
  if (!font.Load(args.font)) {
    std::fprintf(stderr, "contentgen: cannot read the font %s\n", args.font.c_str());
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path out = args.out;
  std::error_code ec;
  for (const char* dir : {"522/sfx", "common"}) {
    fs::create_directories(out / dir, ec);
    if (ec) {
      std::fprintf(stderr, "contentgen: cannot create %s\n", (out / dir).c_str());
      return 1;
    }
  }

  bool ok = true;
  std::vector<std::pair<std::string, Canvas>> images;
  auto image = [&](const std::string& name, Canvas c) {
    if (!cg::WritePng((out / name).string(), c)) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", name.c_str());
      ok = false;
    }
    images.emplace_back(name, std::move(c));
  };
  auto sound = [&](const std::string& name, const std::vector<float>& s) {
    if (!cg::WriteWav((out / name).string(), s)) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", name.c_str());
      ok = false;
    }
  };

  // The game's own folder.
  image("522/gfx.png", cg::MakeGfx().canvas());
  image("522/menu.png", cg::MakeMenu().canvas());
  image("522/logo.png", cg::MakeLogo(font));
  sound("522/sfx/001.wav", cg::MakeShot());
  sound("522/sfx/002.wav", cg::MakeImpact());
  sound("522/sfx/003.wav", cg::MakeKill());
  if (!cg::WriteOgg((out / "522/sfx/Retaliation.ogg").string(), cg::MakeMusic())) {
    std::fprintf(stderr, "contentgen: cannot write 522/sfx/Retaliation.ogg\n");
    ok = false;
  }
  // The framework's shared folder.
  image("common/KOVALogo.png", cg::MakeFrameworkEmblem(font));
  image("common/part-shapefull.png", cg::MakeParticleShapes().canvas());
  image("common/parts_shape.png", cg::MakeDebris().canvas());
  image("common/parts_smoke.png", cg::MakeSmoke().canvas());
  image("common/parts_cluster.png", cg::MakeClusters().canvas());
  image("common/parts_stars.png", cg::MakeStars().canvas());
  image("common/Buttons.png", cg::MakeButtons().canvas());
  image("common/icons.png", cg::MakeIcons(font).canvas());
  image("common/circle.png", cg::MakeCircles().canvas());
  image("common/options.png", cg::MakeOptionIcons(font).canvas());
  image("common/scoreboard.png", cg::MakeScoreboard());
  image("common/bandwidth.png", cg::MakeBitmapFont(font).canvas());
  sound("common/096.wav", cg::MakeJingle());
  sound("common/098.wav", cg::MakeClick());
  sound("common/099.wav", cg::MakeChime());
  // The drawing module's default font, at the top of the folder.
  image("kiwi_font.png", cg::MakeDefaultFont(font));

  if (!args.contact_sheet.empty()) {
    std::vector<std::pair<std::string, const Canvas*>> list;
    for (const auto& [name, c] : images) list.emplace_back(name, &c);
    if (!cg::WritePng(args.contact_sheet, ContactSheet(list, font))) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", args.contact_sheet.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
