/*
 * Opens a fixed-size X11 window on a display connection of its own and reports the window
 * manager's close request through a polled flag. Open returns only once the window is mapped, so
 * the handle it wraps belongs to a window already on the server.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host_window.h"

namespace {

class X11Window final : public HostWindow {
 public:
  X11Window(Display* display, Window window, Atom closeAtom)
      : display_(display), window_(window), closeAtom_(closeAtom) {}

  ~X11Window() override {
    // The window goes first, since destroying it needs the connection.
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  OrvoWord Handle() const override { return static_cast<OrvoWord>(window_); }

  bool PumpEvents() override {
    // XNextEvent blocks on an empty queue, so XPending is asked before each read.
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage &&
          static_cast<Atom>(event.xclient.data.l[0]) == closeAtom_) {
        open_ = false;
      }
    }
    return open_;
  }

 private:
  Display* display_;
  Window window_;
  Atom closeAtom_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(const char* title, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;

  // The default visual: the plug-in picks an OpenGL configuration that
  // matches the window it is given.
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      0, BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, title);
  // A fixed size: the engine's screen size does not follow the window.
  XSizeHints hints = {};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, window, &hints);
  Atom closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With this protocol set, a close click arrives as a client message instead of the window
  // manager cutting the connection.
  XSetWMProtocols(display, window, &closeAtom, 1);

  // Must precede XMapWindow: MapNotify is sent only to clients that have selected it, and the loop
  // below would otherwise wait forever.
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.window == window) break;
  }
  return std::make_unique<X11Window>(display, window, closeAtom);
}
