// x11_window close|enter|count RES_NAME [TITLE] | x11_window key RES_NAME COMBO... |
// x11_window shot RES_NAME FILE.png: acts on every mapped top-level window whose WM_CLASS name
// is RES_NAME (and, when given, whose title is TITLE), as a person at the desktop would:
// `close` asks it to close exactly as a window manager's close button does (WM_DELETE_WINDOW);
// `enter` presses and releases the Return key in it; `key` types each COMBO in turn
// ("ctrl+shift+c", "ctrl+equal", "F10 Right Down Return": X key names joined by +), pausing
// between them as a person would, so menus have opened before the next key; `count` prints
// how many there are; `shot` saves what the display shows of the window, menu bar included,
// as a PNG.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the window's pixels off the display (24-bit TrueColor, as the harness's Xvfb runs)
// into an RGB pixbuf and saves it.
bool save_png(Display* d, Window w, const XWindowAttributes& attrs, const char* path) {
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fputs("x11_window: could not read the window's pixels\n", stderr);
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, attrs.width, attrs.height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < attrs.height; ++y) {
    for (int x = 0; x < attrs.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      guchar* out = pixels + y * stride + x * 3;
      out[0] = static_cast<guchar>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      out[1] = static_cast<guchar>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      out[2] = static_cast<guchar>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    }
  }
  XDestroyImage(image);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, path, "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "x11_window: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool known =
      mode == "close" || mode == "enter" || mode == "count" || mode == "key" || mode == "shot";
  const bool takes_arg = mode == "key" || mode == "shot";
  const bool arg_count_ok = mode == "key"    ? argc >= 4
                            : mode == "shot" ? argc == 4
                                             : argc == 3 || argc == 4;
  if (!known || !arg_count_ok) {
    std::fprintf(stderr,
                 "usage: %s close|enter|count WM_CLASS_NAME [TITLE] | key WM_CLASS_NAME COMBO... |"
                 " shot WM_CLASS_NAME FILE.png\n",
                 argv[0]);
    return 2;
  }
  const bool close = mode == "close";
  const char* res_name = argv[2];
  const char* wanted_title = argc == 4 && !takes_arg ? argv[3] : nullptr;
  // `enter` is one combo of one key; `key` gives one combo per argument.
  std::vector<std::vector<std::string>> combos;
  if (mode == "enter") combos.push_back({"Return"});
  for (int a = 3; mode == "key" && a < argc; ++a) {
    std::vector<std::string> combo;
    std::string rest = argv[a];
    for (std::size_t at; (at = rest.find('+')) != std::string::npos && at > 0;) {
      combo.push_back(rest.substr(0, at));
      rest.erase(0, at + 1);
    }
    combo.push_back(rest);
    combos.push_back(std::move(combo));
  }
  struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("x11_window: no display\n", stderr);
    return 2;
  }
  Display* d = display.get();
  // Key names become key codes once, before any window is touched.
  std::vector<std::vector<KeyCode>> keys;
  for (const auto& combo : combos) {
    std::vector<KeyCode> codes;
    for (const auto& name : combo) {
      const std::string x_name = name == "ctrl"    ? "Control_L"
                                 : name == "shift" ? "Shift_L"
                                 : name == "alt"   ? "Alt_L"
                                                   : name;
      const KeySym sym = XStringToKeysym(x_name.c_str());
      if (sym == NoSymbol) {
        std::fprintf(stderr, "x11_window: unknown key %s\n", name.c_str());
        return 2;
      }
      codes.push_back(XKeysymToKeycode(d, sym));
    }
    keys.push_back(std::move(codes));
  }
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);

  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &count);
  int asked = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    XClassHint hint{};
    if (!XGetClassHint(d, children[i], &hint)) continue;
    const bool match = hint.res_name && std::strcmp(hint.res_name, res_name) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (!match) continue;
    if (wanted_title != nullptr) {
      char* title = nullptr;
      const bool titled = XFetchName(d, children[i], &title) && title != nullptr &&
                          std::strcmp(title, wanted_title) == 0;
      if (title) XFree(title);
      if (!titled) continue;
    }
    if (mode == "count") {
      // counted below
    } else if (mode == "shot") {
      if (!save_png(d, children[i], attrs, argv[3])) return 1;
    } else if (close) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, children[i], False, NoEventMask, &event);
    } else {
      // There is no window manager to hand out focus, so give it first; XTest then types as
      // the keyboard would (toolkits may ignore key events sent by other clients).
      XSetInputFocus(d, children[i], RevertToParent, CurrentTime);
      XSync(d, False);
      for (std::size_t c = 0; c < keys.size(); ++c) {
        if (c > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        for (const KeyCode k : keys[c]) XTestFakeKeyEvent(d, k, True, CurrentTime);
        for (auto k = keys[c].rbegin(); k != keys[c].rend(); ++k)
          XTestFakeKeyEvent(d, *k, False, CurrentTime);
        XFlush(d);
      }
    }
    ++asked;
  }
  if (children) XFree(children);
  XFlush(d);
  if (mode == "count") {
    std::printf("%d\n", asked);
    return 0;
  }
  return asked > 0 ? 0 : 1;
}
