#include "x11_backend.h"

#include "xlib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "create.h"
#include "density.h"
#include "message_box.h"
#include "properties.h"
#include "startup_notification.h"
#include "toolkit/posix/process_info.h"
#include "toolkit/seam/errors.h"

namespace tk::x11 {

std::unique_ptr<Backend> createBackend() { return std::make_unique<X11Backend>(); }

namespace {

WindowId idOf(Window w) { return static_cast<WindowId>(w); }

bool isInput(int type) {
  switch (type) {
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
    case EnterNotify:
    case LeaveNotify:
      return true;
    default:
      return false;
  }
}

}  // namespace

X11Backend::X11Backend()
    : uploader_(connection_),
      fonts_([] { return posix::programName(posix::commandLine()); }),
      translator_(connection_) {}

X11Backend::~X11Backend() {
  for (auto& [id, w] : windows_) {
    if (w.hints.iconPixmap != 0) XFreePixmap(connection_.display(), w.hints.iconPixmap);
    if (!w.gone) XDestroyWindow(connection_.display(), w.xid);
  }
}

// --- screen -------------------------------------------------------------------------------

int X11Backend::screenDensity() {
  // The first reading comes at start-up, right after the connection was opened.
  const bool fresh = densityRead_;
  densityRead_ = true;
  return x11::screenDensity(connection_, fresh);
}

ColorResolution X11Backend::colorResolution() const { return uploader_.format().resolution(); }

Size X11Backend::screenSize() const {
  Display* d = connection_.display();
  return Size{DisplayWidth(d, connection_.screen()), DisplayHeight(d, connection_.screen())};
}

int X11Backend::textHeight(const FontRequest& font) {
  return fonts_.open(font, font.height == 0 ? screenDensity() : 96).height();
}

ShowState X11Backend::startupShowState() { return posix::showStateFromArguments(posix::commandLine()); }

// --- windows ------------------------------------------------------------------------------

X11Backend::WindowRecord* X11Backend::find(WindowId window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

// Its errors are looked at with the first window's: the reply that window's creation waits
// for brings them, so the program never waits for the server on this one's account.
WindowId X11Backend::createApplicationWindow(const std::string& title, const PixelImage* icon) {
  const Connection& c = connection_;
  applicationTrap_.emplace(c.display());
  XSetWindowAttributes attributes{};
  attributes.event_mask = StructureNotifyMask;  // to hear of its destruction by others
  const Window w = XCreateWindow(c.display(), c.root(), -1, -1, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
  setNames(c, w, title, title);
  setClientIdentity(c, w, w, title);
  if (icon != nullptr) setNetIcon(c, w, *icon);
  WindowRecord record;
  record.xid = w;
  record.application = true;
  record.hints.group = w;
  setWmHints(c, w, record.hints);
  applicationTrap_->close();
  windows_.emplace(idOf(w), record);
  leader_ = w;
  applicationTitle_ = title;
  return idOf(w);
}

void X11Backend::checkApplicationWindow() {
  if (!applicationTrap_) return;
  const bool failed = applicationTrap_->failed();
  const std::string text = applicationTrap_->errorText();
  applicationTrap_.reset();
  if (!failed) return;
  const Window w = leader_;
  windows_.erase(idOf(w));
  leader_ = 0;
  {
    ErrorTrap trap(connection_.display());
    XDestroyWindow(connection_.display(), w);
    trap.failed();
  }
  throw EWindowSystemError("cannot create the application window: " + text);
}

WmSupport X11Backend::wmSupport() {
  if (mappedOne_) return WmSupport::read(connection_);
  if (!wmAtStart_) wmAtStart_ = WmSupport::read(connection_);
  return *wmAtStart_;
}

WindowId X11Backend::createWindow(const WindowRequest& request) {
  const Connection& c = connection_;
  // Until the WM tells its frame the client is the whole outer size, which is also what it
  // stays with no WM.
  FrameSettler frame(fixedOuter(request.outer), false);
  const Placement& start = frame.initial();

  ErrorTrap trap(c.display());
  const Window w = createTopLevel(
      c, Rect::fromSize(start.corner.x, start.corner.y, start.client.width, start.client.height),
      kTopLevelEvents);
  WindowRecord record;
  record.xid = w;
  record.hints.group = static_cast<Window>(request.owner);
  setNames(c, w, request.caption, request.iconName);
  setClientIdentity(c, w, static_cast<Window>(request.owner), request.iconName);
  if (request.icon != nullptr) {
    setNetIcon(c, w, *request.icon);
    record.hints.iconPixmap = uploader_.makePixmap(*request.icon);
  }
  setWmHints(c, w, record.hints);
  frame.begin(c, w);
  // At start-up the reply to this reading brings the errors of every request above and of
  // the application window's: the checks below then wait for nothing.
  const WmSupport wm = wmSupport();
  record.events.size = start.client;
  frame.managedBy(wm);
  record.frame = std::move(frame);
  const auto discard = [&] {
    if (record.hints.iconPixmap != 0) XFreePixmap(c.display(), record.hints.iconPixmap);
    XDestroyWindow(c.display(), w);
  };
  try {
    checkApplicationWindow();
  } catch (const EWindowSystemError&) {
    discard();
    throw;
  }
  if (trap.failed()) {
    discard();
    throw EWindowSystemError("cannot create the window \"" + request.caption +
                             "\": " + trap.errorText());
  }
  trap.close();
  // The frame the WM predicts depends on the hints, so they go first.
  requestFrameExtents(c, w, wm);
  windows_.emplace(idOf(w), record);
  return idOf(w);
}

// Where the WM maximises nothing the frame is made the screen, once the frame is known
// (with a WM that frames windows and tells nothing of it, only after the map).
void X11Backend::sizeToScreen(WindowRecord& w) {
  const Size screen = screenSize();
  w.frame->managedBy(wmSupport());
  w.frame->retarget(connection_, w.xid,
                    fixedOuter(Rect::fromSize(0, 0, screen.width, screen.height)));
}

void X11Backend::showWindow(WindowId window, ShowState state) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application) return;
  const Connection& c = connection_;
  Display* d = c.display();
  const auto maximizable = [&] { return wmSupport().has(c.atoms().netWmStateMaximizedVert); };

  if (!w->shown) {
    // The start state is told before the first map; the WM reads it when it manages the
    // window (ICCCM 4.1.4, EWMH _NET_WM_STATE).
    tagStartupWindow(c, w->xid);
    if (state == ShowState::Minimized) {
      w->hints.iconic = true;
      w->minimizedStart = true;
      setWmHints(c, w->xid, w->hints);
      // Not activated: a user time of 0 asks the WM not to focus it, whatever the launcher's.
      const long zero = 0;
      setCardinals(c, w->xid, c.atoms().netWmUserTime, std::span(&zero, 1));
    } else if (state == ShowState::Maximized) {
      if (maximizable()) {
        w->frame->stop();  // the WM chooses the frame and the size
        const Atom maximized[] = {c.atoms().netWmStateMaximizedVert,
                                  c.atoms().netWmStateMaximizedHorz};
        setAtoms(c, w->xid, c.atoms().netWmState, maximized);
      } else {
        sizeToScreen(*w);
      }
    }
    XMapWindow(d, w->xid);
    completeStartup(c, w->xid);
    w->shown = true;
    // From now on the WM may be another, or gone: each question reads afresh.
    mappedOne_ = true;
    wmAtStart_.reset();
    XFlush(d);
    return;
  }

  switch (state) {
    case ShowState::Minimized:
      XIconifyWindow(d, w->xid, c.screen());
      break;
    case ShowState::Maximized:
      XMapRaised(d, w->xid);
      if (maximizable()) {
        requestMaximized(c, w->xid, true);
      } else {
        sizeToScreen(*w);
      }
      break;
    case ShowState::Normal:
      XMapRaised(d, w->xid);
      if (w->events.shown == ShowState::Maximized && maximizable()) {
        requestMaximized(c, w->xid, false);
      }
      break;
  }
  XFlush(d);
}

void X11Backend::destroyWindow(WindowId window) {
  WindowRecord* w = find(window);
  if (w == nullptr) return;
  if (w->hints.iconPixmap != 0) XFreePixmap(connection_.display(), w->hints.iconPixmap);
  if (!w->gone) XDestroyWindow(connection_.display(), w->xid);
  if (leader_ == w->xid) leader_ = 0;
  windows_.erase(window);
  queue_.eraseIf([window](const Event& e) { return e.window == window; });
}

Size X11Backend::clientSize(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? Size{} : it->second.events.size;
}

PixelBand X11Backend::lendBand(WindowId window, const Rect& area, Size client) {
  const WindowRecord* w = find(window);
  const bool large = w != nullptr && static_cast<long>(w->events.size.width) *
                                             w->events.size.height >
                                         PixelUploader::kSharedFromPixels;
  // A band for an old size is shown all the same: the server clips it to the window, and
  // the paint the Resized event brings covers it.
  PixelBand band = uploader_.lend(area, large);
  band.client = client;
  return band;
}

void X11Backend::putPixels(WindowId window, const PixelBand& band) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application) return;
  uploader_.put(w->xid, band);
}

void X11Backend::fillPixels(WindowId window, const Rect& area, Size /*client*/, Rgb colour) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application) return;
  uploader_.fill(w->xid, area, colour);
}

// --- timers -------------------------------------------------------------------------------

TimerId X11Backend::createTimer(unsigned intervalMs) { return sources_.addTimer(intervalMs); }

void X11Backend::destroyTimer(TimerId timer) { sources_.removeTimer(timer); }

// --- the loop -----------------------------------------------------------------------------

void X11Backend::push(const Event& event) { queue_.push(event); }

void X11Backend::followWindowManager(WindowRecord& w, const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify:
      w.frame->configured(e.xconfigure);
      break;
    case ReparentNotify:
      if (!e.xreparent.send_event) w.frame->reparented(e.xreparent.parent != connection_.root());
      break;
    case MapNotify:
      if (!e.xmap.send_event) w.frame->mapped(connection_, w.xid);
      break;
    case PropertyNotify:
      if (e.xproperty.atom == connection_.atoms().netFrameExtents) {
        w.frame->extentsChanged(connection_, w.xid);
      } else if (e.xproperty.atom == connection_.atoms().wmState) {
        w.frame->managed();
        if (w.minimizedStart) w.minimizedStart = !settleMinimizedStart(connection_, w.xid);
      }
      break;
    default:
      break;
  }
}

// The frame windows followed belong to the WM; their news concerns the client inside.
void X11Backend::followFrame(const XEvent& e) {
  if (e.type != ConfigureNotify && e.type != DestroyNotify) return;
  for (auto& [id, w] : windows_) {
    if (!w.frame || w.frame->frameWindow() == 0 || w.frame->frameWindow() != e.xany.window) {
      continue;
    }
    if (e.type == DestroyNotify) {
      w.frame->frameGone();
    } else {
      w.frame->frameConfigured();
    }
  }
}

// Frames looked at once their time has come; the earliest time still to come, if any.
std::optional<FrameSettler::Clock::time_point> X11Backend::lookAtFrames() {
  std::optional<FrameSettler::Clock::time_point> next;
  // The clock is read only when a look is due at all: this runs at every event, ticks and
  // pointer moves included, and after the first moments nothing is due.
  std::optional<FrameSettler::Clock::time_point> now;
  for (auto& [id, w] : windows_) {
    if (!w.frame || w.gone) continue;
    const auto due = w.frame->frameLookDue();
    if (!due) continue;
    if (!now) now = FrameSettler::Clock::now();
    if (*due <= *now) {
      w.frame->lookAtFrame(connection_, w.xid);
    } else if (!next || *due < *next) {
      next = due;
    }
  }
  return next;
}

bool X11Backend::destroyedElsewhere(const XEvent& e, WindowRecord& w) {
  // Any client may send a DestroyNotify; only the server's is news.
  if (e.type != DestroyNotify || e.xdestroywindow.window != w.xid) return false;
  if (e.xdestroywindow.send_event) return true;
  w.gone = true;
  // The application window is never shown: the program goes on without it.
  if (!w.application) windowDestroyedElsewhere();
  return true;
}

// Every XEvent of the program's windows takes this road, from the loop and from a box's.
// While a box is up (modalRepaint_ set) it is modal to all of the program's windows: their
// input is dropped, and their exposures and new sizes go to the box's repaint at once; the
// rest waits in the queue.
void X11Backend::dispatch(const XEvent& e) {
  if (modalRepaint_ != nullptr && isInput(e.type)) return;
  WindowRecord* w = find(idOf(e.xany.window));
  if (w == nullptr) {
    followFrame(e);
    return;
  }
  // Already destroyed, or never shown.
  if (destroyedElsewhere(e, *w) || w->application) return;
  if (isPing(connection_, e)) {
    answerPing(connection_, e);
    return;
  }
  followWindowManager(*w, e);
  auto event = translator_.translate(e, idOf(w->xid), w->events);
  if (!event) return;
  if (modalRepaint_ != nullptr &&
      (event->kind == Event::Kind::Expose || event->kind == Event::Kind::Resized)) {
    if (*modalRepaint_) (*modalRepaint_)(*event);
    return;
  }
  push(*event);
}

void X11Backend::drain() {
  Display* d = connection_.display();
  // XPending also flushes what was drawn; events already in Xlib's queue do not make the
  // socket readable, so they are taken before any poll.
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    dispatch(e);
  }
}

void X11Backend::waitForReady(int timeoutMs) {
  pollFds_.clear();  // keeps its capacity: no allocation once the set of timers settles
  pollFds_.push_back(pollfd{connection_.fd(), POLLIN, 0});
  sources_.addPollFds(pollFds_);
  if (!posix::waitForInput(pollFds_, timeoutMs)) connectionLost();
  xReady_ = (pollFds_[0].revents & POLLIN) != 0;
  sources_.noteReady(pollFds_, 1);
}

bool X11Backend::nextEvent(Event& event, bool wait) {
  Display* d = connection_.display();
  bool looked = false;
  for (;;) {
    // Xlib needs a look when the socket was readable, when requests were made since the
    // last look (they still wait to be flushed), or when a reply brought events into its
    // queue behind our back; otherwise the look is a wasted system call per wake-up.
    if (xReady_ || NextRequest(d) != drainedUpTo_ || QLength(d) > 0) {
      drain();
      drainedUpTo_ = NextRequest(d);
      xReady_ = false;
    }
    const auto nextLook = lookAtFrames();
    if (queue_.pop(event) || sources_.take(event)) return true;
    // A look at a frame made requests: they are flushed before any sleep.
    if (NextRequest(d) != drainedUpTo_) continue;
    if (!wait) {
      // Nothing known to be waiting; one look without sleeping tells for sure.
      if (looked) return false;
      looked = true;
      waitForReady(0);
      continue;
    }
    int timeoutMs = -1;
    if (nextLook) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*nextLook - FrameSettler::Clock::now());
      timeoutMs = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    waitForReady(timeoutMs);
  }
}

// --- boxes --------------------------------------------------------------------------------

void X11Backend::showMessageBox(const BoxRequest& box,
                                const std::function<void(const Event&)>& repaint) {
  translator_.resetPointer();
  BoxContext context;
  if (const WindowRecord* owner = find(box.owner); owner != nullptr && !owner->application) {
    context.owner = owner->xid;
  }
  context.leader = leader_;
  context.applicationTitle = applicationTitle_;
  context.density = screenDensity();
  context.quitFd = sources_.quitFd();
  context.otherEvent = [this](const XEvent& e) { dispatch(e); };
  // Put back however the box ends: a box can come up over another's repaint.
  struct Restore {
    const std::function<void(const Event&)>*& slot;
    const std::function<void(const Event&)>* outer;
    ~Restore() { slot = outer; }
  } restore{modalRepaint_, std::exchange(modalRepaint_, &repaint)};
  runMessageBox(connection_, fonts_, uploader_, box, context);
  // The box ran a loop of its own: whatever it left waiting must be looked at again.
  xReady_ = true;
  sources_.lookAgain();
}

}  // namespace tk::x11
