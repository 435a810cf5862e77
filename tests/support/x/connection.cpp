// What a test sees and does on the X server: properties, pixels, XTest input.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "xtest.h"

namespace xtest {

namespace {

// Xlib's error handler is process-wide; remember the last error per connection.
std::map<Display*, int>& errors() {
  static std::map<Display*, int> e;
  return e;
}

// An observer looks at other clients' windows, which may go at any moment: a window or
// drawable that is no longer there is an answer (exists() and the like take it). Any other
// error means a request of the kit's or of a test's was wrong, and ends the test with the
// request and the error named, unless an ExpectedXErrors scope is open.
std::atomic<int> expectedErrorScopes{0};

bool isGone(const XErrorEvent& ev) {
  return ev.error_code == BadWindow || ev.error_code == BadDrawable;
}

// The code is stored before anything is decided, so takeError() also reports errors that are
// tolerated here. Xlib calls this while it reads from the connection, and a handler must not send
// requests: the text lookups below are local ones. The returned value is ignored by Xlib.
int recordError(Display* dpy, XErrorEvent* ev) {
  errors()[dpy] = ev->error_code;
  if (isGone(*ev) || expectedErrorScopes.load() > 0) return 0;
  char text[256] = {};
  XGetErrorText(dpy, ev->error_code, text, sizeof text);
  char request[128] = {};
  // The error database lists core requests under their number in decimal: a bad XResizeWindow
  // arrives as request 12 and is looked up as "12". A number without an entry gives the empty
  // default, and the message keeps just the two codes.
  const std::string key = std::to_string(ev->request_code);
  XGetErrorDatabaseText(dpy, "XRequest", key.c_str(), "", request, sizeof request);
  ADD_FAILURE() << "X error on the test's own connection: " << text << " in request "
                << int{ev->request_code} << "." << int{ev->minor_code} << " " << request;
  return 0;
}

// Runs ahead of every connection made through open(), since Xlib's default handler would print the
// error and exit the whole test process.
void installErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(recordError); });
}

Display* open(const std::string& display) {
  installErrorHandler();
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) throw std::runtime_error("cannot open display " + display);
  return dpy;
}

// Owns the buffer Xlib allocates for a property's value. Copying is off because two owners would
// free it twice.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  ~Property() {
    if (data != nullptr) XFree(data);
  }
};

// Fills `p` and tells whether the property exists; type and format are left for the caller to
// check. The length counts 32-bit units, so 1 << 20 reads at most 4 MiB. An empty property still
// counts as present, because Xlib allocates a byte even for no data. A window that is gone gives
// false.
bool readProperty(Display* dpy, Window w, const char* name, Property& p) {
  const Atom atom = XInternAtom(dpy, name, False);
  unsigned long after = 0;
  const int r = XGetWindowProperty(dpy, w, atom, 0, 1 << 20, False, AnyPropertyType, &p.type,
                                   &p.format, &p.count, &after, &p.data);
  return r == Success && p.type != 0 && p.data != nullptr;
}

// XFetchName reads WM_NAME and accepts it only as type STRING, so a title stored in another
// encoding counts as no name.
std::optional<std::string> fetchName(Display* dpy, Window w) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) == 0 || name == nullptr) return std::nullopt;
  std::string result = name;
  XFree(name);
  return result;
}

// One channel of a pixel value, scaled to 8 bits the way the server expands
// it for display: the channel's bits repeated (5-bit 0x1f -> 0xff, 0x10 -> 0x84).
unsigned channel(unsigned long pixel, unsigned long mask) {
  // Without this the shift below would be the full width of the type, which is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long v = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<unsigned>(v >> (bits - 8));
  unsigned long out = 0;
  int filled = 0;
  // A 6-bit 0x20 goes in twice: out is 0x20 with 6 bits filled, then 0x820 with 12, and dropping
  // the 4 surplus bits gives 0x82.
  while (filled < 8) {
    out = (out << bits) | v;
    filled += bits;
  }
  return static_cast<unsigned>(out >> (filled - 8));
}

// The other way: an 8-bit channel into the mask's bits.
unsigned long toChannel(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  const int bits = std::popcount(mask);
  // With a 5-bit mask 0xf800, 0x84 becomes 0x10 and lands as 0x8000, which channel() reads back as
  // 0x84. But 0x80 becomes 0x10 too and also reads back as 0x84: on such a screen a colour
  // survives only when its low bits repeat its high ones.
  const unsigned long v = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                    : static_cast<unsigned long>(value) >> (8 - bits);
  return (v << std::countr_zero(mask)) & mask;
}

}  // namespace

// A count and not a flag, so scopes can nest, and it covers every connection of the process.
// Errors arrive later than the request that caused them: sync or call takeError() before the scope
// closes, or the error is reported after all.
ExpectedXErrors::ExpectedXErrors() { ++expectedErrorScopes; }
ExpectedXErrors::~ExpectedXErrors() { --expectedErrorScopes; }

std::string rgbText(Rgb c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%u,%u,%u)", (c >> 16) & 0xffu, (c >> 8) & 0xffu, c & 0xffu);
  return buf;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  // A negative offset prints its own sign, so only the others get a plus: 10x20-5+3.
  return out << r.width << "x" << r.height << (r.x < 0 ? "" : "+") << r.x << (r.y < 0 ? "" : "+")
             << r.y;
}

std::ostream& operator<<(std::ostream& out, const Extents& e) {
  return out << e.left << "," << e.right << "," << e.top << "," << e.bottom;
}

Rgb Snapshot::at(int x, int y) const {
  // Callers pass screen coordinates, not offsets into the picture. For a 100 x 50 area at
  // (200,100), pixel (207,103) is 7 across and 3 down, so index 307 of the row-by-row pixels.
  const int dx = x - area_.x;
  const int dy = y - area_.y;
  if (dx < 0 || dy < 0 || dx >= area_.width || dy >= area_.height)
    throw std::out_of_range("pixel outside the snapshot");
  return pixels_[static_cast<std::size_t>(dy) * static_cast<std::size_t>(area_.width) +
                 static_cast<std::size_t>(dx)];
}

struct Connection::Impl {
  Display* dpy;
  std::optional<std::pair<int, int>> pointerSent;  // where the last move took the pointer
  explicit Impl(const std::string& display) : dpy(open(display)) {}
  ~Impl() {
    // The slot is keyed by address, and a later connection may be given the same one.
    errors().erase(dpy);
    XCloseDisplay(dpy);
  }
  Window root() const { return DefaultRootWindow(dpy); }
  Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }
};

Connection::Connection(const std::string& display) : impl_(std::make_unique<Impl>(display)) {}
Connection::~Connection() = default;

WindowId Connection::root() const { return impl_->root(); }
int Connection::screenWidth() const { return DisplayWidth(impl_->dpy, DefaultScreen(impl_->dpy)); }
int Connection::screenHeight() const {
  return DisplayHeight(impl_->dpy, DefaultScreen(impl_->dpy));
}
void Connection::sync() { XSync(impl_->dpy, False); }

// The sync makes the server answer everything sent so far, so an error of any earlier request is
// in the slot by the time it is read. Reading clears it; 0 means none, and of several only the
// last is kept.
int Connection::takeError() {
  XSync(impl_->dpy, False);
  auto& e = errors();
  const int code = e[impl_->dpy];
  e[impl_->dpy] = 0;
  return code;
}

std::vector<WindowId> Connection::clientsNamed(const std::string& name) {
  // Breadth first: without a window manager the clients are the root's
  // children; with one they sit a level or two down, inside frames.
  std::vector<WindowId> found;
  std::deque<Window> queue{impl_->root()};
  while (!queue.empty()) {
    const Window w = queue.front();
    queue.pop_front();
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A queued window can be gone by the time its turn comes; it is skipped and the walk goes on.
    if (XQueryTree(impl_->dpy, w, &rootReturn, &parent, &children, &count) == 0) continue;
    for (unsigned i = 0; i < count; ++i) {
      const auto n = fetchName(impl_->dpy, children[i]);
      // A match is not searched further, so a window of the same name inside it is not listed.
      if (n && *n == name) found.push_back(children[i]);
      else queue.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
  }
  takeError();  // windows may vanish while we walk
  return found;
}

bool Connection::exists(WindowId w) {
  XWindowAttributes a;
  const Status ok = XGetWindowAttributes(impl_->dpy, w, &a);
  takeError();
  return ok != 0;
}

bool Connection::viewable(WindowId w) {
  XWindowAttributes a;
  const Status ok = XGetWindowAttributes(impl_->dpy, w, &a);
  takeError();
  // Viewable means that the window and all its ancestors are mapped: a mapped client inside an
  // unmapped frame does not count.
  return ok != 0 && a.map_state == IsViewable;
}

std::optional<WindowId> Connection::findClient(const std::string& name, Duration timeout,
                                               bool mapped) {
  std::optional<WindowId> result;
  // On a timeout `result` is simply still empty, so the poll's own answer is not needed. With
  // several matches the one nearest the root wins, as clientsNamed() lists them in that order.
  pollUntil([&] {
    for (WindowId w : clientsNamed(name)) {
      if (!mapped || viewable(w)) {
        result = w;
        return true;
      }
    }
    return false;
  }, timeout, 25ms);
  return result;
}

std::optional<std::string> Connection::text(WindowId w, const std::string& property) {
  Property p;
  // Any type with 8-bit items will do, and the bytes come back undecoded. The length is the
  // server's count, so values holding several NUL-separated strings stay whole.
  if (!readProperty(impl_->dpy, w, property.c_str(), p) || p.format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

std::vector<std::string> Connection::atoms(WindowId w, const std::string& property) {
  Property p;
  std::vector<std::string> result;
  if (!readProperty(impl_->dpy, w, property.c_str(), p) || p.format != 32 || p.type != XA_ATOM)
    return result;
  const auto* values = reinterpret_cast<const Atom*>(p.data);  // format 32 arrives as longs
  for (unsigned long i = 0; i < p.count; ++i) {
    char* n = XGetAtomName(impl_->dpy, values[i]);
    if (n != nullptr) {
      result.emplace_back(n);
      XFree(n);
    }
  }
  takeError();
  return result;
}

std::vector<long> Connection::cardinals(WindowId w, const std::string& property) {
  Property p;
  std::vector<long> result;
  // The type is not checked, only the format: wmState() depends on this, since WM_STATE has its
  // own name as its type and not CARDINAL.
  if (!readProperty(impl_->dpy, w, property.c_str(), p) || p.format != 32) {
    takeError();
    return result;
  }
  const auto* values = reinterpret_cast<const long*>(p.data);
  result.assign(values, values + p.count);
  return result;
}

std::optional<long> Connection::wmState(WindowId w) {
  const auto v = cardinals(w, "WM_STATE");
  if (v.empty()) return std::nullopt;
  // The first item is the state (0 withdrawn, 1 normal, 3 iconic); the second is the icon window.
  return v[0];
}

std::optional<Extents> Connection::frameExtents(WindowId w) {
  const auto v = cardinals(w, "_NET_FRAME_EXTENTS");
  // The property lists left, right, top, bottom, in that order. Anything but four values is taken
  // as no extents.
  if (v.size() != 4) return std::nullopt;
  return Extents{v[0], v[1], v[2], v[3]};
}

std::optional<std::pair<std::string, std::string>> Connection::wmClass(WindowId w) {
  XClassHint hint{};
  if (XGetClassHint(impl_->dpy, w, &hint) == 0) return std::nullopt;
  std::pair<std::string, std::string> result{hint.res_name ? hint.res_name : "",
                                             hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

std::optional<long> Connection::pid(WindowId w) {
  const auto v = cardinals(w, "_NET_WM_PID");
  if (v.empty()) return std::nullopt;
  return v[0];
}

std::optional<Rect> Connection::workArea() {
  const auto v = cardinals(root(), "_NET_WORKAREA");
  // The property holds four numbers per desktop, so more than four is normal; the first desktop's
  // are used.
  if (v.size() < 4) return std::nullopt;
  return Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
              static_cast<int>(v[3])};
}

std::optional<Rect> Connection::geometry(WindowId w) {
  XWindowAttributes a;
  Window child = 0;
  int x = 0, y = 0;
  // The position in the attributes is relative to the parent, which is a frame under most window
  // managers, so the window's own (0,0) is translated to the root instead. The size leaves out the
  // X border.
  if (XGetWindowAttributes(impl_->dpy, w, &a) == 0 ||
      XTranslateCoordinates(impl_->dpy, w, impl_->root(), 0, 0, &x, &y, &child) == 0) {
    takeError();
    return std::nullopt;
  }
  return Rect{x, y, a.width, a.height};
}

std::optional<Rect> Connection::outer(WindowId w) {
  const auto g = geometry(w);
  if (!g) return std::nullopt;
  // Without the property the extents are zero and the result equals geometry(). A 300 x 200 client
  // at (105,130) with extents 5,5,25,5 gives 310 x 230 at (100,105).
  const auto e = frameExtents(w).value_or(Extents{});
  return Rect{g->x - static_cast<int>(e.left), g->y - static_cast<int>(e.top),
              g->width + static_cast<int>(e.left + e.right),
              g->height + static_cast<int>(e.top + e.bottom)};
}

Snapshot Connection::snapshot(Rect area) {
  // Clip to the screen: XGetImage fails on any part outside the root.
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.width, screenWidth());
  const int y1 = std::min(area.y + area.height, screenHeight());
  if (x1 <= x0 || y1 <= y0) throw std::out_of_range("snapshot outside the screen");
  // The snapshot keeps screen coordinates after clipping: asking for 30 x 20 at (-10,5) gives 20 x
  // 20 at (0,5). Snapshot::at() throws for the part cut off, as for any other pixel outside.
  const Rect clipped{x0, y0, x1 - x0, y1 - y0};

  XImage* image = XGetImage(impl_->dpy, impl_->root(), clipped.x, clipped.y,
                            static_cast<unsigned>(clipped.width),
                            static_cast<unsigned>(clipped.height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed");
  const Visual* v = DefaultVisual(impl_->dpy, DefaultScreen(impl_->dpy));
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(clipped.width) * static_cast<std::size_t>(clipped.height));
  for (int y = 0; y < clipped.height; ++y) {
    for (int x = 0; x < clipped.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels.push_back(rgb(channel(p, v->red_mask), channel(p, v->green_mask),
                           channel(p, v->blue_mask)));
    }
  }
  XDestroyImage(image);
  return Snapshot(clipped, std::move(pixels));
}

// Each call is a request to the server and its answer; to look at many pixels, take one snapshot
// and read from that. A point off the screen throws std::out_of_range.
Rgb Connection::pixel(int x, int y) { return snapshot({x, y, 1, 1}).at(x, y); }

Rgb Connection::clientPixel(WindowId w, int x, int y) {
  const auto g = geometry(w);
  if (!g) throw std::runtime_error("window is gone");
  return pixel(g->x + x, g->y + y);
}

// Reads the window's own drawable in window coordinates, where clientPixel() reads the root at the
// same spot: under a compositing manager the two can differ. The window must be viewable and the
// point inside it, or the server answers BadMatch, which recordError() reports as a test failure.
Rgb Connection::drawnPixel(WindowId w, int x, int y) {
  XImage* image = XGetImage(impl_->dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage of the window failed");
  const Visual* v = DefaultVisual(impl_->dpy, DefaultScreen(impl_->dpy));
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return rgb(channel(p, v->red_mask), channel(p, v->green_mask), channel(p, v->blue_mask));
}

Snapshot Connection::clientSnapshot(WindowId w) {
  const auto g = geometry(w);
  if (!g) throw std::runtime_error("window is gone");
  return snapshot(*g);
}

void Connection::movePointer(int x, int y) {
  queuePointerMove(x, y);
  XSync(impl_->dpy, False);
}

void Connection::queuePointerMove(int x, int y) {
  // Screen -1 is the one the pointer is on. The last argument is a delay in milliseconds, and
  // CurrentTime is 0: at once.
  XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
  // The server keeps the pointer on the screen.
  impl_->pointerSent = {std::clamp(x, 0, screenWidth() - 1),
                        std::clamp(y, 0, screenHeight() - 1)};
}

// Sends the queued moves without waiting for the server, unlike movePointer(), so that several can
// arrive in a burst.
void Connection::flush() { XFlush(impl_->dpy); }

void Connection::moveInClient(WindowId w, int x, int y) {
  const auto g = geometry(w);
  if (!g) throw std::runtime_error("window is gone");
  movePointer(g->x + x, g->y + y);
}

void Connection::pressButton(unsigned button) {
  XTestFakeButtonEvent(impl_->dpy, button, True, CurrentTime);
  XSync(impl_->dpy, False);
}

namespace {

// The windows under the pointer, from the root's child down to the deepest.
std::vector<Window> pointerPath(Display* dpy, Window root) {
  std::vector<Window> path;
  for (Window at = root;;) {
    Window r = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // No child here means `at` is the deepest window under the pointer. Over the bare root the
    // path is therefore empty; over a framed client it holds the frame first and the client
    // further on.
    if (XQueryPointer(dpy, at, &r, &child, &rootX, &rootY, &x, &y, &mask) == False ||
        child == None) {
      return path;
    }
    path.push_back(child);
    at = child;
  }
}

// w's ancestor that is a child of the root (its frame under a reparenting manager, w itself
// without one); None when w is gone.
Window topLevelOf(Display* dpy, Window w, Window root) {
  // Climbs one parent per request. For the root itself the next parent is None, the query of it
  // fails and the answer is None.
  for (Window at = w;;) {
    Window r = None, parent = None;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, at, &r, &parent, &children, &n) == 0) return None;
    if (children != nullptr) XFree(children);
    if (parent == root) return at;
    at = parent;
  }
}

bool contains(const std::vector<Window>& path, Window w) {
  return std::find(path.begin(), path.end(), w) != path.end();
}

}  // namespace

std::optional<Rect> Connection::frameWindowRect(WindowId w) {
  const Window top = topLevelOf(impl_->dpy, w, impl_->root());
  XWindowAttributes a;
  if (top == None || XGetWindowAttributes(impl_->dpy, top, &a) == 0) {
    takeError();
    return std::nullopt;
  }
  // X gives a window's position at the outer corner of its border but its size without it: 300 x
  // 200 with a border of 2 covers 304 x 204.
  return Rect{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// With the server grabbed no other client (a window manager placing, animating or
// restoring the window) changes the tree between the look and the button. But the pointer
// may not be where the last move sent it yet: a manager that takes a press on a client
// (openbox) holds the pointer frozen until it passes the press on, and the moves that came
// meanwhile wait. So the look waits for them, a bounded while.
void Connection::grabServerWithPointerInPlace() {
  Display* dpy = impl_->dpy;
  // Set once for all the tries. When it passes, the method returns all the same, with the pointer
  // wherever it is, and the callers judge by what they find under it.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    // Every return leaves the server grabbed, and the caller must ungrab it: until then no other
    // client's requests are handled.
    XGrabServer(dpy);
    Window r = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, impl_->root(), &r, &child, &rootX, &rootY, &x, &y, &mask);
    if (!impl_->pointerSent || *impl_->pointerSent == std::pair{rootX, rootY} ||
        std::chrono::steady_clock::now() > deadline) {
      return;
    }
    // The window manager can let the pointer go only while the server is free. The sync matters as
    // well: without it the ungrab could sit in Xlib's buffer through the sleep.
    XUngrabServer(dpy);
    XSync(dpy, False);
    std::this_thread::sleep_for(2ms);
  }
}

bool Connection::pressButtonOn(WindowId w, unsigned button) {
  Display* dpy = impl_->dpy;
  grabServerWithPointerInPlace();
  // A child of w under the pointer counts too, since w is then on the path. When w is not there no
  // button is sent, and the caller learns it from the false.
  const bool over = contains(pointerPath(dpy, impl_->root()), w);
  if (over) XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  // The press comes before the ungrab in the same stream of requests, so the server has taken it
  // before any other client can move the window away.
  XUngrabServer(dpy);
  takeError();  // w may be gone: then the pointer is not over it
  return over;
}

bool Connection::releaseButtonOffFrame(WindowId w, unsigned button) {
  Display* dpy = impl_->dpy;
  grabServerWithPointerInPlace();
  const auto path = pointerPath(dpy, impl_->root());
  const Window top = topLevelOf(dpy, w, impl_->root());
  // On the frame means that w has been reparented, the pointer is in w's own top-level window, and
  // it is not inside w: over a title bar the path starts with the frame and never reaches w.
  const bool onFrame = top != None && top != w && !path.empty() && path.front() == top &&
                       !contains(path, w);
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child = None;
  // Aims at the middle of the client, (150,100) for one of 300 x 200. Move and release go out
  // under the same grab, so the frame cannot get the release, which on a title bar button could
  // act on the window.
  if (onFrame && XGetWindowAttributes(dpy, w, &a) != 0 &&
      XTranslateCoordinates(dpy, w, impl_->root(), a.width / 2, a.height / 2, &x, &y, &child)) {
    queuePointerMove(x, y);
  }
  // Sent in every case, even when w is gone, so the button is never left held down. The result
  // tells only whether the pointer had been on the frame.
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XUngrabServer(dpy);
  takeError();
  return onFrame;
}

void Connection::releaseButton(unsigned button) {
  XTestFakeButtonEvent(impl_->dpy, button, False, CurrentTime);
  XSync(impl_->dpy, False);
}

namespace {
KeyCode keycode(Display* dpy, const std::string& keysym) {
  const KeySym sym = XStringToKeysym(keysym.c_str());
  // A keysym gives the key alone, without modifiers: on a US layout "a" and "A" are the same key,
  // and Shift has to be pressed separately.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (code == 0) throw std::invalid_argument("no key for " + keysym);
  return code;
}
}  // namespace

void Connection::pressKey(const std::string& keysym) {
  XTestFakeKeyEvent(impl_->dpy, keycode(impl_->dpy, keysym), True, CurrentTime);
  XSync(impl_->dpy, False);
}

void Connection::releaseKey(const std::string& keysym) {
  XTestFakeKeyEvent(impl_->dpy, keycode(impl_->dpy, keysym), False, CurrentTime);
  XSync(impl_->dpy, False);
}

void Connection::tapKey(const std::string& keysym) {
  pressKey(keysym);
  releaseKey(keysym);
}

void Connection::sendDeleteWindow(WindowId w) {
  // ICCCM 4.2.8.1: a ClientMessage of type WM_PROTOCOLS, sent with an empty
  // event mask so that it goes to the window's owner.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = impl_->atom("WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(impl_->atom("WM_DELETE_WINDOW"));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(impl_->dpy, w, False, NoEventMask, &ev);
  // This waits for the server, not for the program, which handles the message in its own time:
  // poll exists() to see the window go.
  XSync(impl_->dpy, False);
}

// A window manager intercepts this request, so the size may change after the return, or not as
// asked. Both sizes must be above zero, or the server answers BadValue.
void Connection::resize(WindowId w, int width, int height) {
  XResizeWindow(impl_->dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(impl_->dpy, False);
}

WindowId Connection::openWindow(Rect area, Rgb color, const std::string& name,
                                bool overrideRedirect) {
  Display* dpy = impl_->dpy;
  const Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  XSetWindowAttributes a{};
  // With 5-6-5 masks, 0xff8000 gives 0xf800 for red, 0x0400 for green and nothing for blue:
  // 0xfc00. The server paints this background itself, so the window shows its colour without
  // anyone handling expose events.
  a.background_pixel = toChannel((color >> 16) & 0xffu, v->red_mask) |
                       toChannel((color >> 8) & 0xffu, v->green_mask) |
                       toChannel(color & 0xffu, v->blue_mask);
  // Such a window is left alone by window managers: no frame, and it stays where it is put.
  a.override_redirect = overrideRedirect ? True : False;
  const Window w = XCreateWindow(dpy, impl_->root(), area.x, area.y,
                                 static_cast<unsigned>(area.width),
                                 static_cast<unsigned>(area.height), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  // Named before it is mapped, so a window manager or a MapWatch finds the name there when the
  // window appears.
  XStoreName(dpy, w, name.c_str());
  // The gravity said outright, as the program says it: twm, left to the default, sometimes
  // takes the position for the client's.
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PWinGravity;
  hints.win_gravity = NorthWestGravity;
  hints.x = area.x;
  hints.y = area.y;
  hints.width = area.width;
  hints.height = area.height;
  XSetWMNormalHints(dpy, w, &hints);
  XMapRaised(dpy, w);
  XSync(dpy, False);
  return w;
}

// With a window manager the mapping goes through it and may not be done on return; viewable()
// tells when it is.
void Connection::mapWindow(WindowId w) {
  XMapRaised(impl_->dpy, w);
  XSync(impl_->dpy, False);
}

void Connection::unmapWindow(WindowId w) {
  XUnmapWindow(impl_->dpy, w);
  XSync(impl_->dpy, False);
}

void Connection::destroyWindow(WindowId w) {
  XDestroyWindow(impl_->dpy, w);
  XSync(impl_->dpy, False);
}

// Gathers on a connection of its own which windows were mapped and which names they bore. Nothing
// is taken out again, so a window shown for a moment still counts after it has gone. Sets absorb
// repeats: a top-level window's MapNotify comes both through the root's selection and through its
// own.
struct MapWatch::Impl {
  Display* dpy;
  std::map<Window, std::set<std::string>> names;
  std::set<Window> mapped;

  explicit Impl(const std::string& display) : dpy(open(display)) {
    // Selected before the tree is listed: a window created in between then shows up in the list,
    // in an event, or harmlessly in both, but is never missed.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) follow(children[i]);
      if (children != nullptr) XFree(children);
    }
    XSync(dpy, False);
  }
  ~Impl() {
    errors().erase(dpy);
    XCloseDisplay(dpy);
  }

  void noteName(Window w) {
    if (auto n = fetchName(dpy, w)) names[w].insert(*n);
  }

  // Watch a new top-level window. It may already be mapped by the time we
  // hear of it, so look at its state as well as waiting for MapNotify.
  void follow(Window w) {
    XSelectInput(dpy, w, StructureNotifyMask | PropertyChangeMask);
    noteName(w);
    XWindowAttributes a;
    // A window mapped inside an unmapped parent counts as mapped too, so the test is for anything
    // but IsUnmapped.
    if (XGetWindowAttributes(dpy, w, &a) != 0 && a.map_state != IsUnmapped) mapped.insert(w);
  }

  void pump() {
    // Brings in every event the server has produced so far, so the loop below sees all that
    // happened before this call.
    XSync(dpy, False);
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      switch (ev.type) {
        case CreateNotify:
          // Only top-level windows are followed. A client that a window manager later moves into a
          // frame stays followed, through the events selected on the window itself.
          if (ev.xcreatewindow.parent == DefaultRootWindow(dpy)) follow(ev.xcreatewindow.window);
          break;
        case MapNotify:
          // Read again at this point because a program usually names its window after creating it.
          // The name comes from the live window, so one that came and went between two pumps
          // leaves none: pump while the program under test is running.
          noteName(ev.xmap.window);
          mapped.insert(ev.xmap.window);
          break;
        case PropertyNotify:
          if (ev.xproperty.atom == XA_WM_NAME) noteName(ev.xproperty.window);
          break;
        default: break;
      }
    }
    XSync(dpy, False);
    // Windows that vanished while being looked at are expected here, so their errors are dropped.
    errors()[dpy] = 0;
  }
};

MapWatch::MapWatch(const std::string& display) : impl_(std::make_unique<Impl>(display)) {}
MapWatch::~MapWatch() = default;

void MapWatch::pump() { impl_->pump(); }

bool MapWatch::everMapped(const std::string& wmName) {
  // Takes in what has happened up to now before answering. Name and mapping need not coincide: a
  // window mapped under one title and renamed later matches both.
  pump();
  for (Window w : impl_->mapped) {
    auto it = impl_->names.find(w);
    if (it != impl_->names.end() && it->second.count(wmName) > 0) return true;
  }
  return false;
}

bool screenshot(const std::string& display, const std::filesystem::path& file) {
  // False when the command could not give an exit code as well as when the code is not zero.
  const auto code = runCommand({"import", "-window", "root", file.string()}, display);
  return code && *code == 0;
}

}  // namespace xtest
