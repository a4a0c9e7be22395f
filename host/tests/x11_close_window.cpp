// x11_close_window RES_NAME: asks every mapped top-level window whose WM_CLASS name is
// RES_NAME to close, exactly as a window manager's close button does (WM_DELETE_WINDOW).
// Exits 0 when at least one window was asked, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <memory>

// Exit codes: 2 for bad usage or no display, 1 when no window matched, 0 when at least one was
// asked.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WM_CLASS_NAME\n", argv[0]);
    return 2;
  }
  struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  // The deleter closes the display on every return path.
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("x11_close_window: no display\n", stderr);
    return 2;
  }
  Display* d = display.get();
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);

  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  // Only direct children of the root are listed, so only top-level windows are considered.
  XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &count);
  int asked = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    // Windows that are unmapped, or whose attributes cannot be read, are skipped.
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    XClassHint hint{};
    if (!XGetClassHint(d, children[i], &hint)) continue;
    const bool match = hint.res_name && std::strcmp(hint.res_name, argv[1]) == 0;
    // Both hint strings are freed whether or not the name matched.
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (!match) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = protocols;
    // Format 32 lets data.l carry the WM_DELETE_WINDOW atom and a timestamp, as WM_PROTOCOLS
    // messages require.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window, which is the
    // client that handles WM_DELETE_WINDOW.
    XSendEvent(d, children[i], False, NoEventMask, &event);
    ++asked;
  }
  if (children) XFree(children);
  // Pushes the queued ClientMessages out to the server before the exit code is chosen.
  XFlush(d);
  return asked > 0 ? 0 : 1;
}
