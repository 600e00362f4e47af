// contentgen: writes the game's whole data folder (images, bitmap fonts, sound effects and the
// music) from code, deterministically, and optionally a contact sheet of every image.
//
//   contentgen --font DejaVuSans-Bold.ttf --out build/data [--contact-sheet sheet.png]
//              [--icons build/icons] [--font-licence LICENCE.txt]
//
// --icons writes the program's icon at each size as DIR/<n>x<n>/slingward.png, the layout of
// the desktop's icon theme folders. The data folder has the sizes the window shows as
// icon/<n>.png. --font-licence copies the font's licence into the data folder as FONT-LICENSE,
// beside the images lettered with it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/contentgen/assets.h"
#include "tools/contentgen/ogg_writer.h"

namespace {

using cg::Canvas;

struct Args {
  std::string font, out, contact_sheet, icons, font_licence;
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
    else if (k == "--icons")
      a.icons = argv[++i];
    else if (k == "--font-licence")
      a.font_licence = argv[++i];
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

// Draws one frame of a sheet the way the game's renderer does: about the frame's centre,
// turned `deg` counter-clockwise on screen, scaled, sampled nearest, source-over.
void DrawFrame(Canvas& dst, const Canvas& sheet, int fx, int fy, int fw, int fh, float x, float y,
               float deg, float sx, float sy) {
  float c = std::cos(deg * 0.017453292f), s = std::sin(deg * 0.017453292f);
  float reach = 0.5f * std::hypot(fw * sx, fh * sy) + 1;
  for (int py = std::max(0, static_cast<int>(y - reach));
       py < std::min(dst.height(), static_cast<int>(y + reach) + 1); ++py)
    for (int px = std::max(0, static_cast<int>(x - reach));
         px < std::min(dst.width(), static_cast<int>(x + reach) + 1); ++px) {
      float dx = px + 0.5f - x, dy = py + 0.5f - y;
      float u = (c * dx - s * dy) / sx + fw * 0.5f, v = (s * dx + c * dy) / sy + fh * 0.5f;
      if (u < 0 || v < 0 || u >= fw || v >= fh) continue;
      const float* p = sheet.At(fx + static_cast<int>(u), fy + static_cast<int>(v));
      float* d = dst.At(px, py);
      for (int k = 0; k < 4; ++k) d[k] = p[k] + d[k] * (1 - p[3]);
    }
}

// A mock frame of play at 800 x 600 built from the generated sheets with the game's own
// placement rules (zoom 0.25, rim tiles at every degree, disc over them), to judge how the
// pieces join and read at their real size.
Canvas GamePreview(const Canvas& gfx, const Canvas& menu, const Canvas& stars) {
  Canvas out(800, 600);
  cg::View(out).Shade([](float, float) { return cg::Hex(0x000000); });
  const float z = 0.25f, planet = 650, cx = 400, cy = 330;
  auto cell = [](int frame, int size, int columns, int& fx, int& fy) {
    fx = (frame % columns) * size;
    fy = (frame / columns) * size;
  };
  int fx, fy;
  cg::Rng rng(5);
  for (int i = 0; i < 120; ++i) {
    cell(i % 16, 32, 4, fx, fy);
    DrawFrame(out, stars, fx, fy, 32, 32, rng.Range(0, 800), rng.Range(0, 600), rng.Range(0, 360),
              0.09f, 0.09f);
  }
  auto at = [&](float deg, float r, float& x, float& y) {
    x = cx - std::sin(deg * 0.017453292f) * r;
    y = cy - std::cos(deg * 0.017453292f) * r;
  };
  float x, y;
  const float player = 12, aim = -20;
  const float creatures[][3] = {{150, 1, 0}, {205, 3, 1}, {-60, 4, 0}};
  for (const auto& c : creatures) {
    at(c[0], (64 + planet) * z, x, y);
    cell(static_cast<int>(c[1]) + (c[2] > 0 ? 14 : 7), 36, 7, fx, fy);
    DrawFrame(out, gfx, fx, fy, 36, 36, x, y, c[0], c[0] < 0 ? 2 * z : -2 * z, 2 * z);
  }
  at(player, (64 + planet) * z, x, y);
  cell(0, 36, 7, fx, fy);
  DrawFrame(out, gfx, fx, fy, 36, 36, x, y, player, 2 * z, 2 * z);
  cell(1, 36, 7, fx, fy);
  DrawFrame(out, gfx, fx, fy, 36, 36, x, y, player + aim, 3 * z, 3 * z);
  at(40, 900 * z, x, y);
  cell(4, 36, 7, fx, fy);
  DrawFrame(out, gfx, fx, fy, 36, 36, x, y, 110, 1.5f * z, 1.5f * z);
  for (int a = 0; a <= 360; ++a) {
    at(static_cast<float>(a), planet * z, x, y);
    cell(42 + a % 7, 36, 7, fx, fy);
    DrawFrame(out, gfx, fx, fy, 36, 36, x, y, static_cast<float>(a), z, z);
  }
  DrawFrame(out, menu, 0, 1024, 1024, 1024, cx, cy, 0, planet / 512 * z, planet / 512 * z);
  return out;
}

// All images on one page: each on a dark checkerboard (so transparency shows) with its name.
Canvas ContactSheet(const std::vector<std::pair<std::string, const Canvas*>>& images,
                    const cg::Font& font) {
  const int kTile = 512, kLabel = 36, kCols = 4;  // thumbnails, label height, per row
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
                 "usage: contentgen --font FILE.ttf --out DIR [--contact-sheet FILE.png] "
                 "[--icons DIR] [--font-licence FILE]\n");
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
  for (const char* dir : {"522/sfx", "common", "icon"}) {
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
  cg::Sheet gfx = cg::MakeGfx(), menu = cg::MakeMenu(), stars = cg::MakeStars();
  image("522/gfx.png", gfx.canvas());
  image("522/menu.png", menu.canvas());
  image("522/logo.png", cg::MakeLogo(font));
  sound("522/sfx/001.wav", cg::MakeShot());
  sound("522/sfx/002.wav", cg::MakeImpact());
  sound("522/sfx/003.wav", cg::MakeKill());
  if (!cg::WriteOgg((out / "522/sfx/Retaliation.ogg").string(), cg::MakeMusic(), 2, cg::kSampleRate,
                    "Retaliation")) {
    std::fprintf(stderr, "contentgen: cannot write 522/sfx/Retaliation.ogg\n");
    ok = false;
  }
  // The framework's shared folder.
  image("common/KOVALogo.png", cg::MakeFrameworkEmblem(font));
  image("common/part-shapefull.png", cg::MakeParticleShapes().canvas());
  image("common/parts_shape.png", cg::MakeDebris().canvas());
  image("common/parts_smoke.png", cg::MakeSmoke().canvas());
  image("common/parts_cluster.png", cg::MakeClusters().canvas());
  image("common/parts_stars.png", stars.canvas());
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

  // The icon the window shows (the host reads these sizes).
  for (int size : cg::kWindowIconSizes) {
    const std::string name = "icon/" + std::to_string(size) + ".png";
    if (!cg::WritePng((out / name).string(), cg::MakeIcon(size))) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", name.c_str());
      ok = false;
    }
  }
  // The licence of the font the lettering is drawn from travels with the images.
  if (!args.font_licence.empty()) {
    fs::copy_file(args.font_licence, out / "FONT-LICENSE", fs::copy_options::overwrite_existing,
                  ec);
    if (ec) {
      std::fprintf(stderr, "contentgen: cannot copy %s: %s\n", args.font_licence.c_str(),
                   ec.message().c_str());
      ok = false;
    }
  }

  // The program's icon for the desktop's icon theme, outside the data folder.
  std::vector<std::pair<std::string, Canvas>> icons;
  if (!args.icons.empty()) {
    for (int size : cg::kIconSizes) {
      const std::string side = std::to_string(size);
      const fs::path dir = fs::path(args.icons) / (side + "x" + side);
      fs::create_directories(dir, ec);
      Canvas icon = cg::MakeIcon(size);
      if (ec || !cg::WritePng((dir / "slingward.png").string(), icon)) {
        std::fprintf(stderr, "contentgen: cannot write %s\n", (dir / "slingward.png").c_str());
        ok = false;
      }
      icons.emplace_back("icon " + side + "x" + side, std::move(icon));
    }
  }

  if (!args.contact_sheet.empty()) {
    Canvas preview = GamePreview(gfx.canvas(), menu.canvas(), stars.canvas());
    std::vector<std::pair<std::string, const Canvas*>> list = {{"a frame of play", &preview}};
    for (const auto& [name, c] : images) list.emplace_back(name, &c);
    for (const auto& [name, c] : icons) list.emplace_back(name, &c);
    if (!cg::WritePng(args.contact_sheet, ContactSheet(list, font))) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", args.contact_sheet.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
