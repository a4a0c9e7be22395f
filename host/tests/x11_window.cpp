// x11_window close|enter RES_NAME [TITLE]: acts on every mapped top-level window whose
// WM_CLASS name is RES_NAME (and, when given, whose title is TITLE), as a person at the
// desktop would: `close` asks it to close exactly as a window manager's close button does
// (WM_DELETE_WINDOW); `enter` presses and releases the Return key in it.
// Exits 0 when at least one window was found, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 4) ||
      (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "enter") != 0)) {
    std::fprintf(stderr, "usage: %s close|enter WM_CLASS_NAME [TITLE]\n", argv[0]);
    return 2;
  }
  const bool close = std::strcmp(argv[1], "close") == 0;
  const char* res_name = argv[2];
  const char* wanted_title = argc == 4 ? argv[3] : nullptr;
  struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("x11_window: no display\n", stderr);
    return 2;
  }
  Display* d = display.get();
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
    if (close) {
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
      const KeyCode key = XKeysymToKeycode(d, XK_Return);
      XTestFakeKeyEvent(d, key, True, CurrentTime);
      XTestFakeKeyEvent(d, key, False, CurrentTime);
    }
    ++asked;
  }
  if (children) XFree(children);
  XFlush(d);
  return asked > 0 ? 0 : 1;
}
