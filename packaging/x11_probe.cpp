// Test helper for the package test: does, from outside, what a launcher and a window
// manager do to a program.
//
//   x11_probe startup-listen SECONDS
//       Prints "ready" once it listens on the root window, then every startup-notification
//       message sent there, one a line, and ends after the first "remove:" message (exit 0)
//       or after SECONDS (exit 1).
//   x11_probe delete-window WINDOW
//       Asks WINDOW to close as a window manager does, with WM_DELETE_WINDOW. Exit 1 when
//       the window does not take part in that protocol.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

int startupListen(Display* d, int seconds) {
  const Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
  // Senders address the root with PropertyChangeMask; that is what delivers them here.
  XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
  XSync(d, False);
  std::cout << "ready" << std::endl;

  // Messages arrive in 20-byte pieces, kept apart by the sending window.
  std::map<Window, std::string> partial;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      const Atom type = event.xclient.message_type;
      if (type != begin && type != more) continue;
      std::string& text = partial[event.xclient.window];
      if (type == begin) text.clear();
      const char* data = event.xclient.data.b;
      const std::size_t length = strnlen(data, 20);
      text.append(data, length);
      if (length == 20) continue;
      std::cout << text << std::endl;
      const bool removed = text.rfind("remove:", 0) == 0;
      partial.erase(event.xclient.window);
      if (removed) return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 1;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

int deleteWindow(Display* d, Window w) {
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Atom* list = nullptr;
  int count = 0;
  bool takesPart = false;
  if (XGetWMProtocols(d, w, &list, &count) != 0) {
    for (int i = 0; i < count; ++i) takesPart = takesPart || list[i] == deleteAtom;
    XFree(list);
  }
  if (!takesPart) {
    std::cerr << "x11_probe: window 0x" << std::hex << w << " has no WM_DELETE_WINDOW\n";
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteAtom);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  XSync(d, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command != "startup-listen" && command != "delete-window") {
    std::cerr << "usage: x11_probe startup-listen SECONDS | delete-window WINDOW\n";
    return 2;
  }
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::cerr << "x11_probe: cannot open the display\n";
    return 2;
  }
  if (command == "startup-listen") return startupListen(display.get(), std::atoi(argv[2]));
  return deleteWindow(display.get(), static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
}
