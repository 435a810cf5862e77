// A misbehaving X client: it does to the program's windows what any client on the same
// server may do, with values no well-behaved one would use.
//
//   hostile_client frame-wm LEFT RIGHT TOP BOTTOM
//       Announces itself as an EWMH window manager and answers every
//       _NET_REQUEST_FRAME_EXTENTS, and every map, by writing these extents (signed numbers,
//       written as CARDINALs) on the window. Prints "ready" once announced; runs until killed.
//   hostile_client set WINDOW PROPERTY TYPE FORMAT DATA [REPEAT]
//       Writes a property: DATA is text for format 8 and comma-separated numbers for format
//       32, the whole repeated REPEAT times.
//   hostile_client send WINDOW configure WIDTH HEIGHT | expose X Y WIDTH HEIGHT | map |
//                               destroy | motion X Y | button NUMBER |
//                               message TYPE FORMAT VALUE
//       Sends the window's creator a synthetic event of that kind (send_event set).
//   hostile_client destroy WINDOW
//   hostile_client resize WINDOW WIDTH HEIGHT
//   hostile_client grab MILLISECONDS
//       Holds the server grabbed, then lets it go; prints "grabbed" once it holds it.
//
// Windows are numbers in any base strtoul reads. Exit code 0 when the requests went out,
// 2 for a wrong command line, 3 when the display cannot be opened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "hostile_client: %s\n", why);
  std::exit(2);
}

long number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 0);
  if (end == text || *end != '\0') usage("not a number");
  return value;
}

Window window(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value == 0) usage("not a window");
  return value;
}

std::vector<long> numbers(const std::string& list) {
  std::vector<long> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    out.push_back(number(list.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

void setExtents(Display* d, Window w, const long (&extents)[4]) {
  XChangeProperty(d, w, atom(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(extents), 4);
  XFlush(d);
}

int frameWm(Display* d, char** args) {
  const long extents[4] = {number(args[0]), number(args[1]), number(args[2]), number(args[3])};
  const Window root = DefaultRootWindow(d);
  const Window check = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
  XChangeProperty(d, check, atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  const Atom supported[] = {atom(d, "_NET_REQUEST_FRAME_EXTENTS"), atom(d, "_NET_FRAME_EXTENTS")};
  XChangeProperty(d, root, atom(d, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  // Not a redirecting manager: the requests to the root and the maps are only watched.
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const Atom request = atom(d, "_NET_REQUEST_FRAME_EXTENTS");
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == request) {
      setExtents(d, e.xclient.window, extents);
    } else if (e.type == MapNotify) {
      setExtents(d, e.xmap.window, extents);
    }
  }
}

int set(Display* d, char** args, int count) {
  if (count < 5) usage("set WINDOW PROPERTY TYPE FORMAT DATA [REPEAT]");
  const Window w = window(args[0]);
  const Atom property = atom(d, args[1]);
  const Atom type = atom(d, args[2]);
  const long format = number(args[3]);
  const long repeat = count > 5 ? number(args[5]) : 1;
  if (format == 8) {
    std::string data;
    for (long i = 0; i < repeat; ++i) data += args[4];
    XChangeProperty(d, w, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  } else if (format == 32) {
    const std::vector<long> one = numbers(args[4]);
    std::vector<long> data;
    for (long i = 0; i < repeat; ++i) data.insert(data.end(), one.begin(), one.end());
    XChangeProperty(d, w, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  } else {
    usage("format 8 or 32");
  }
  return 0;
}

int send(Display* d, char** args, int count) {
  if (count < 2) usage("send WINDOW KIND ...");
  const Window w = window(args[0]);
  const std::string kind = args[1];
  const auto need = [&](int n) {
    if (count < 2 + n) usage("too few values for the event");
  };
  XEvent e{};
  e.xany.window = w;
  if (kind == "configure") {
    need(2);
    e.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.width = static_cast<int>(number(args[2]));
    e.xconfigure.height = static_cast<int>(number(args[3]));
  } else if (kind == "expose") {
    need(4);
    e.type = Expose;
    e.xexpose.x = static_cast<int>(number(args[2]));
    e.xexpose.y = static_cast<int>(number(args[3]));
    e.xexpose.width = static_cast<int>(number(args[4]));
    e.xexpose.height = static_cast<int>(number(args[5]));
  } else if (kind == "map") {
    e.type = MapNotify;
    e.xmap.event = w;
    e.xmap.window = w;
  } else if (kind == "destroy") {
    e.type = DestroyNotify;
    e.xdestroywindow.event = w;
    e.xdestroywindow.window = w;
  } else if (kind == "motion") {
    need(2);
    e.type = MotionNotify;
    e.xmotion.x = static_cast<int>(number(args[2]));
    e.xmotion.y = static_cast<int>(number(args[3]));
    e.xmotion.same_screen = True;
  } else if (kind == "button") {
    need(1);
    e.type = ButtonPress;
    e.xbutton.button = static_cast<unsigned>(number(args[2]));
    e.xbutton.same_screen = True;
  } else if (kind == "message") {
    need(3);
    e.type = ClientMessage;
    e.xclient.message_type = atom(d, args[2]);
    e.xclient.format = static_cast<int>(number(args[3]));
    e.xclient.data.l[0] = static_cast<long>(atom(d, args[4]));
  } else {
    usage("no such event");
  }
  // No event mask: the event goes to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  return 0;
}

int grab(Display* d, char** args) {
  const long ms = number(args[0]);
  XGrabServer(d);
  XSync(d, False);
  std::printf("grabbed\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  XUngrabServer(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("no command");
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "hostile_client: cannot open the display\n");
    return 3;
  }
  const std::string command = argv[1];
  char** args = argv + 2;
  const int count = argc - 2;
  int code = 0;
  if (command == "frame-wm" && count == 4) {
    code = frameWm(d, args);
  } else if (command == "set") {
    code = set(d, args, count);
  } else if (command == "send") {
    code = send(d, args, count);
  } else if (command == "destroy" && count == 1) {
    XDestroyWindow(d, window(args[0]));
  } else if (command == "resize" && count == 3) {
    XResizeWindow(d, window(args[0]), static_cast<unsigned>(number(args[1])),
                  static_cast<unsigned>(number(args[2])));
  } else if (command == "grab" && count == 1) {
    code = grab(d, args);
  } else {
    usage("unknown command or wrong number of values");
  }
  XSync(d, False);
  XCloseDisplay(d);
  return code;
}
