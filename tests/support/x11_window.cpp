// X11 window lookup and the window manager's close request.
#include "tests/support/x11_window.h"

#include "tests/support/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

namespace {

// Empty when the window has no WM_NAME; the bytes are copied as they are, with no encoding
// conversion.
std::string TitleOf(Display* display, Window window) {
  std::string title;
  XTextProperty text;
  if (XGetWMName(display, window, &text) && text.value) {
    title.assign(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return title;
}

// Searches the window tree below `parent` (GLFW may sit below a frame on a managed display).
Window FindViewable(Display* display, Window parent, const std::string& title, int depth) {
  // Depth-first search that returns the first viewable child whose title matches. A titled but
  // unmapped window is searched into too. Depth 2 from the root reaches great-grandchildren.
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (TitleOf(display, children[i]) == title &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else if (depth > 0) {
      found = FindViewable(display, children[i], title, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// Keeps X errors (a window that went away while it was asked about) from ending the test:
// Xlib's default handler exits the process.
class QuietXErrors {
 public:
  // The handler ignores every error. The handler is process-wide, not per display, and the
  // previous one is restored on destruction.
  QuietXErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  ~QuietXErrors() { XSetErrorHandler(previous_); }
  QuietXErrors(const QuietXErrors&) = delete;
  QuietXErrors& operator=(const QuietXErrors&) = delete;

 private:
  XErrorHandler previous_;
};

}  // namespace

// Opens its own connection through DISPLAY and searches every 2 ms. There is at least one search
// even with a zero timeout; if nothing is found, info stays at its defaults.
X11WindowInfo WaitForWindow(const std::string& title, double timeout_seconds) {
  X11WindowInfo info;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return info;
  const double deadline = MonotonicSeconds() + timeout_seconds;
  for (;;) {
    const Window window = FindViewable(display, DefaultRootWindow(display), title, 2);
    if (window) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      info = {window, attributes.width, attributes.height};
      break;
    }
    if (MonotonicSeconds() > deadline) break;
    usleep(2000);
  }
  XCloseDisplay(display);
  return info;
}

// Sends the same WM_DELETE_WINDOW request a window manager sends on a close click. The result only
// says Xlib accepted the event, not that the window closed.
bool RequestWindowClose(unsigned long id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const QuietXErrors quiet;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask and no propagation, the event goes to the client that created the window.
  const bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
  // XSync makes the server report any error for a vanished id now, while the quiet handler is
  // still installed.
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

// Returns tightly packed RGB, 3 bytes per pixel in rows. It stays empty when the window is not
// viewable or the grab fails.
X11Image GrabWindow(unsigned long id) {
  X11Image image;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return image;
  const QuietXErrors quiet;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, id, &attributes) && attributes.map_state == IsViewable) {
    XImage* x =
        XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (x) {
      image.width = x->width;
      image.height = x->height;
      image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
      // The channels by the visual's masks, whatever the server's byte order.
      const auto channel = [](unsigned long pixel, unsigned long mask) {
        // Shifts the mask and pixel until the mask's low bit is set, then scales to 0-255. With
        // mask 0xf800, a field of 16 gives 16*255/31 = 131.
        if (!mask) return uint8_t{0};
        while (!(mask & 1)) {
          mask >>= 1;
          pixel >>= 1;
        }
        return static_cast<uint8_t>((pixel & mask) * 255 / mask);
      };
      uint8_t* out = image.rgb.data();
      // 32-bit little-endian 0xRRGGBB pixels lie in memory as B, G, R, unused.
      const bool common = x->bits_per_pixel == 32 && x->byte_order == LSBFirst &&
                          x->red_mask == 0xff0000 && x->green_mask == 0xff00 &&
                          x->blue_mask == 0xff;
      for (int y = 0; y < image.height; ++y) {
        // Rows are addressed by bytes_per_line, which may include padding beyond width*4.
        const auto* row = reinterpret_cast<const uint8_t*>(x->data + y * x->bytes_per_line);
        for (int xx = 0; xx < image.width; ++xx) {
          if (common) {  // B, G, R, unused: read directly, pixel by pixel is slow
            *out++ = row[xx * 4 + 2];
            *out++ = row[xx * 4 + 1];
            *out++ = row[xx * 4];
            continue;
          }
          const unsigned long p = XGetPixel(x, xx, y);
          *out++ = channel(p, x->red_mask);
          *out++ = channel(p, x->green_mask);
          *out++ = channel(p, x->blue_mask);
        }
      }
      XDestroyImage(x);
    }
  }
  XSync(display, False);
  XCloseDisplay(display);
  return image;
}

X11WindowInfo WindowSize(unsigned long id) {
  X11WindowInfo info;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return info;
  {
    // The scope restores the previous handler before XCloseDisplay.
    const QuietXErrors quiet;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes)) {
      info = {id, attributes.width, attributes.height};
    }
    XSync(display, False);
  }
  XCloseDisplay(display);
  return info;
}

// Empty when the property is missing or is not 32-bit CARDINAL.
std::vector<unsigned long> WindowCardinals(unsigned long id, const std::string& property) {
  std::vector<unsigned long> values;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return values;
  {
    const QuietXErrors quiet;
    const Atom name = XInternAtom(display, property.c_str(), False);
    // Read in pieces of 64 Ki values until the property has nothing left.
    for (long offset = 0;;) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, left = 0;
      unsigned char* data = nullptr;
      // Offset and length are counted in 32-bit units, so with format 32 the offset advances by
      // the items read.
      if (XGetWindowProperty(display, id, name, offset, 1 << 16, False, XA_CARDINAL, &type, &format,
                             &count, &left, &data) != Success ||
          type != XA_CARDINAL || format != 32) {
        if (data) XFree(data);
        break;
      }
      // Xlib hands 32-bit items over as longs, sign-extended: only the low 32 bits are the item.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xffffffffUL);
      XFree(data);
      offset += static_cast<long>(count);
      // left counts the bytes still unread; zero ends the reading.
      if (left == 0) break;
    }
    XSync(display, False);
  }
  XCloseDisplay(display);
  return values;
}
