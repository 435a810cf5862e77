/*
 * Puts up a modal dialog and runs a nested event loop until it is dismissed. The constructor draws
 * the face into a pixmap, gives the window its properties, positions it and only then maps it. The
 * loop passes the box's own events to a handler, which repaints from the pixmap, feeds the frame
 * settler and sets a done flag; other events go to the caller's callback. Leaving the scope
 * destroys the window.
 */
#include "message_box.h"

#include "xlib.h"

#include <algorithm>
#include <utility>
#include <optional>

#include "toolkit/posix/event_sources.h"
#include "frame_extents.h"
#include "properties.h"
#include "startup_notification.h"
#include "top_level.h"
#include "toolkit/drawn/message_box.h"

namespace tk::x11 {

namespace {

// StructureNotifyMask brings the map, configure, reparent and destroy reports; PropertyChangeMask
// brings the frame extents and WM_STATE changes that placement depends on. ClientMessage needs no
// mask.
constexpr long kBoxEvents = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | PropertyChangeMask;

class BoxWindow {
 public:
  BoxWindow(const Connection& c, drawn::FontLibrary& fonts, PixelUploader& uploader,
            const BoxRequest& box, const BoxContext& context);
  ~BoxWindow();
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;

  void run();

 private:
  void place();
  void handle(const XEvent& e);
  [[nodiscard]] Point centre() const;

  const Connection& c_;
  // Held by reference, so the caller's context must outlive the box.
  const BoxContext& context_;
  Size size_;
  Rect button_;
  // 0 once the server has reported the window destroyed; the destructor then leaves it alone.
  Window window_ = 0;
  // Empty until place() fills it, which the constructor does before mapping; the handler
  // dereferences it unchecked.
  std::optional<FrameSettler> settler_;
  Pixmap pixmap_ = 0;
  bool armed_ = false;
  bool done_ = false;
};

BoxWindow::BoxWindow(const Connection& c, drawn::FontLibrary& fonts, PixelUploader& uploader,
                     const BoxRequest& box, const BoxContext& context)
    : c_(c), context_(context) {
  {
    // The face is drawn whole in memory; its pixmap then serves every Expose.
    const drawn::BoxFace face = drawn::drawMessageBox(fonts, box, context.density,
                                                      DisplayWidth(c.display(), c.screen()));
    size_ = Size{face.image.width, face.image.height};
    // In the face's own pixels, which are also window coordinates, so pointer positions compare
    // with it directly.
    button_ = face.button;
    window_ = createTopLevel(c, Rect::fromSize(0, 0, size_.width, size_.height), kBoxEvents);
    pixmap_ = uploader.makePixmap(face.image);
  }

  setNames(c, window_, box.title, box.title);
  setClientIdentity(c, window_, context.leader, context.applicationTitle);
  setWmHints(c, window_, WmHints{context.leader, 0, false});
  const Atom type = c.atoms().netWmWindowTypeDialog;
  setAtoms(c, window_, c.atoms().netWmWindowType, std::span(&type, 1));
  const Atom modal = c.atoms().netWmStateModal;
  // Set before the map: a window manager reads the initial state from the property then, and later
  // changes have to be asked for by message.
  setAtoms(c, window_, c.atoms().netWmState, std::span(&modal, 1));
  if (context.owner != 0) XSetTransientForHint(c.display(), window_, context.owner);
  place();

  tagStartupWindow(c, window_);
  XMapRaised(c.display(), window_);
  completeStartup(c, window_);
}

BoxWindow::~BoxWindow() {
  // Destroying a window that is already gone would raise BadWindow.
  if (window_ != 0) XDestroyWindow(c_.display(), window_);
  if (pixmap_ != 0) XFreePixmap(c_.display(), pixmap_);
  // The nested loop has ended, so without this the requests could sit in Xlib's buffer and the box
  // stay on screen.
  XFlush(c_.display());
}

Point BoxWindow::centre() const {
  Display* d = c_.display();
  if (context_.owner != 0) {
    // The owner may be another client's window or already gone, so errors from these two requests
    // are caught and the screen's middle serves instead.
    ErrorTrap trap(d);
    XWindowAttributes owner{};
    int x = 0;
    int y = 0;
    Window child = 0;
    const bool known = XGetWindowAttributes(d, context_.owner, &owner) != 0 &&
                       XTranslateCoordinates(d, context_.owner, c_.root(), 0, 0, &x, &y,
                                             &child) != 0;
    if (!trap.failed() && known && owner.map_state == IsViewable) {
      // An owner of 800 by 600 whose corner is at (100, 50) on the root gives (500, 350).
      return Point{x + owner.width / 2, y + owner.height / 2};
    }
  }
  return Point{DisplayWidth(d, c_.screen()) / 2, DisplayHeight(d, c_.screen()) / 2};
}

// Centred on the owner (or the screen), frame included, and kept on the screen; the frame
// is taken into account whenever the WM tells it.
void BoxWindow::place() {
  const Size screen{DisplayWidth(c_.display(), c_.screen()),
                    DisplayHeight(c_.display(), c_.screen())};
  settler_.emplace(centredClient(centre(), size_, screen), true);
  const Point corner = settler_->initial().corner;
  XMoveWindow(c_.display(), window_, corner.x, corner.y);
  settler_->begin(c_, window_);
  WmSupport wm = WmSupport::read(c_);
  requestFrameExtents(c_, window_, wm);
  // Moved only now, because the request above still reads it.
  settler_->managedBy(std::move(wm));
}

void BoxWindow::handle(const XEvent& e) {
  switch (e.type) {
    case kExposeEvent:
      // Pixmap and window share size and origin, so the exposed rectangle is copied from the same
      // coordinates it lands on.
      XCopyArea(c_.display(), pixmap_, window_, DefaultGC(c_.display(), c_.screen()),
                e.xexpose.x, e.xexpose.y, static_cast<unsigned>(e.xexpose.width),
                static_cast<unsigned>(e.xexpose.height), e.xexpose.x, e.xexpose.y);
      break;
    case PropertyNotify:
      if (e.xproperty.atom == c_.atoms().netFrameExtents) settler_->extentsChanged(c_, window_);
      if (e.xproperty.atom == c_.atoms().wmState) settler_->managed();
      break;
    case ConfigureNotify:
      settler_->configured(e.xconfigure);
      break;
    case ReparentNotify:
      // A parent other than the root means the window now sits in a frame; the root means it has
      // been taken out of one.
      if (!e.xreparent.send_event) settler_->reparented(e.xreparent.parent != c_.root());
      break;
    case DestroyNotify:
      // Another client destroyed the box (the server's own report, not a copy any client
      // may send): nothing is left to dismiss, so it counts as dismissed.
      if (!e.xdestroywindow.send_event) {
        window_ = 0;
        done_ = true;
      }
      break;
    case MapNotify: {
      settler_->mapped(c_, window_);
      // Without a WM nobody else gives the box the keyboard; with one it is harmless.
      ErrorTrap trap(c_.display());
      // Done on MapNotify because the server refuses focus to a window that isn't viewable; such a
      // refusal is caught and ignored.
      XSetInputFocus(c_.display(), window_, RevertToParent, CurrentTime);
      trap.failed();
      break;
    }
    case KeyPress: {
      // Index 0 is the unshifted symbol, so Shift or Caps Lock makes no difference.
      const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
      if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) {
        done_ = true;
      }
      break;
    }
    case ButtonPress:
      if (e.xbutton.button == Button1) {
        armed_ = button_.contains(Point{e.xbutton.x, e.xbutton.y});
      }
      break;
    case ButtonRelease:
      if (e.xbutton.button == Button1) {
        // Both press and release must fall on the button: dragging off before letting go cancels,
        // and any left release disarms.
        if (armed_ && button_.contains(Point{e.xbutton.x, e.xbutton.y})) done_ = true;
        armed_ = false;
      }
      break;
    case ClientMessage:
      if (isPing(c_, e)) {
        // The main loop isn't running meanwhile, so the box answers for itself.
        answerPing(c_, e);
      } else if (e.xclient.message_type == c_.atoms().wmProtocols &&
                 static_cast<Atom>(e.xclient.data.l[0]) == c_.atoms().wmDeleteWindow) {
        done_ = true;
      }
      break;
    default:
      break;
  }
}

void BoxWindow::run() {
  Display* d = c_.display();
  while (!done_) {
    // Stop at the dismissing event: what follows it is the main loop's again.
    while (!done_ && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.xany.window == window_) {
        handle(e);
      } else if (context_.otherEvent) {
        context_.otherEvent(e);
      }
    }
    if (done_) break;
    // Reached only once XPending has returned 0, which also flushes the output buffer, so no
    // queued event or unsent request waits behind the poll.
    std::vector<pollfd> fds{pollfd{c_.fd(), POLLIN, 0}};
    // Added only when given, so a second entry, if present, is the quit descriptor.
    if (context_.quitFd >= 0) fds.push_back(pollfd{context_.quitFd, POLLIN, 0});
    if (!posix::waitForInput(fds)) connectionLost();
    // A termination signal stays pending for the main loop, which then quits.
    if (fds.size() > 1 && (fds[1].revents & POLLIN) != 0) break;
  }
}

}  // namespace

void runMessageBox(const Connection& c, drawn::FontLibrary& fonts, PixelUploader& uploader,
                   const BoxRequest& box, const BoxContext& context) {
  BoxWindow window(c, fonts, uploader, box, context);
  window.run();
}

}  // namespace tk::x11
