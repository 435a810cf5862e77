#include "win32_backend.h"

#include <algorithm>
#include <utility>

#include "mapping.h"
#include "text.h"
#include "toolkit/seam/errors.h"

namespace tk {

std::unique_ptr<Backend> createPlatformBackend(const PlatformOptions&) { return std::make_unique<win32::Win32Backend>(); }

}  // namespace tk

namespace tk::win32 {

namespace {

constexpr const wchar_t* kApplicationClass = L"tkApplication";
constexpr const wchar_t* kFormClass = L"tkForm";
constexpr const wchar_t* kTimerClass = L"tkTimers";

// Posted to the application's window: hand the activation on to the form once the
// activation that brought it has finished.
constexpr UINT kActivateForm = WM_APP + 1;

void registerClass(HINSTANCE instance, const wchar_t* name, UINT style, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = name;
  // No background brush: the layer paints every pixel of the client area.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw EWindowSystemError("cannot register the window class: " + errorText(GetLastError()));
  }
}

Size clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return Size{r.right - r.left, r.bottom - r.top};
}

Point pointOf(LPARAM lParam) {
  // Signed: with the capture held, moves left of or above the window are negative.
  return Point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

bool altDown() { return GetKeyState(VK_MENU) < 0; }

}  // namespace

Win32Backend::Win32Backend() : instance_(GetModuleHandleW(nullptr)) {
  // Aware of the screen's density, so that the system reports it as it is and the layer
  // scales the layout, instead of the system stretching a 96 dpi bitmap of the window. A
  // program's manifest says so before it starts; this is for programs without one.
  SetProcessDPIAware();
  registerClass(instance_, kApplicationClass, 0, windowProc);
  registerClass(instance_, kFormClass, CS_DBLCLKS, windowProc);
  registerClass(instance_, kTimerClass, 0, windowProc);
  timerWindow_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance_, this);
  if (timerWindow_ == nullptr) {
    throw EWindowSystemError("cannot create the timer window: " + errorText(GetLastError()));
  }
}

Win32Backend::~Win32Backend() {
  // Forms first: destroying the application's window would take its owned forms along.
  std::vector<WindowId> order;
  for (const auto& [id, w] : windows_) {
    if (!w.application) order.push_back(id);
  }
  if (application_ != 0) order.push_back(application_);
  for (WindowId id : order) destroyWindow(id);
  for (const auto& [id, interval] : timers_) KillTimer(timerWindow_, id);
  DestroyWindow(timerWindow_);
  for (const wchar_t* name : {kApplicationClass, kFormClass, kTimerClass})
    UnregisterClassW(name, instance_);
}

// --- screen -------------------------------------------------------------------------------

int Win32Backend::screenDensity() {
  ScreenDC dc;
  const int dpi = GetDeviceCaps(dc.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

ColorResolution Win32Backend::colorResolution() const {
  ScreenDC dc;
  if (GetDeviceCaps(dc.get(), BITSPIXEL) == 16) return ColorResolution{5, 6, 5};
  return ColorResolution{8, 8, 8};
}

Size Win32Backend::screenSize() const {
  return Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int Win32Backend::textHeight(const FontRequest& font) {
  HFONT f = CreateFontW(font.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, widen(font.name).c_str());
  if (f == nullptr) return 0;  // the layer keeps the designed layout
  ScreenDC dc;
  HGDIOBJ old = SelectObject(dc.get(), f);
  TEXTMETRICW tm{};
  const bool measured = GetTextMetricsW(dc.get(), &tm) != FALSE;
  SelectObject(dc.get(), old);
  DeleteObject(f);
  return measured ? static_cast<int>(tm.tmHeight) : 0;
}

std::optional<Rgb> Win32Backend::buttonFace() const {
  const COLORREF c = GetSysColor(COLOR_BTNFACE);
  return makeRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

ShowState Win32Backend::startupShowState() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  return showStateFromStartup(si.dwFlags, si.wShowWindow);
}

// --- windows ------------------------------------------------------------------------------

Win32Backend::WindowRecord* Win32Backend::find(WindowId window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

WindowId Win32Backend::idOf(HWND hwnd) const {
  auto it = byHandle_.find(hwnd);
  return it == byHandle_.end() ? 0 : it->second;
}

HWND Win32Backend::handleOf(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.hwnd;
}

WindowId Win32Backend::adopt(HWND hwnd, WindowRecord record) {
  const WindowId id = nextWindow_++;
  record.hwnd = hwnd;
  byHandle_[hwnd] = id;
  windows_.emplace(id, std::move(record));
  return id;
}

WindowId Win32Backend::createApplicationWindow(const std::string& title, const PixelImage* icon) {
  // Visible once a form is shown, but without size: a window that the task bar lists and
  // nobody sees. Its window menu keeps only what makes sense for a task-bar button.
  const Size screen = screenSize();
  HWND hwnd = CreateWindowExW(0, kApplicationClass, widen(title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              screen.width / 2, screen.height / 2, 0, 0, nullptr, nullptr,
                              instance_, this);
  if (hwnd == nullptr) {
    throw EWindowSystemError("cannot create the application window: " + errorText(GetLastError()));
  }
  if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
    for (UINT command : {SC_MAXIMIZE, SC_SIZE, SC_MOVE}) DeleteMenu(menu, command, MF_BYCOMMAND);
  }
  WindowRecord record;
  record.hwnd = hwnd;
  record.application = true;
  giveIcons(record, icon);
  application_ = adopt(hwnd, std::move(record));
  applicationShown_ = false;
  return application_;
}

WindowId Win32Backend::createWindow(const WindowRequest& request) {
  const WindowRecord* owner = find(request.owner);
  // The outer rectangle as it is: CreateWindowEx takes the frame's place and size.
  HWND hwnd = CreateWindowExW(0, kFormClass, widen(request.caption).c_str(), WS_OVERLAPPEDWINDOW,
                              request.outer.left, request.outer.top, request.outer.width(),
                              request.outer.height(), owner != nullptr ? owner->hwnd : nullptr,
                              nullptr, instance_, this);
  if (hwnd == nullptr) {
    throw EWindowSystemError("cannot create the window \"" + request.caption +
                             "\": " + errorText(GetLastError()));
  }
  WindowRecord record;
  record.hwnd = hwnd;
  giveIcons(record, request.icon);
  record.client = clientOf(hwnd);
  const WindowId id = adopt(hwnd, std::move(record));
  if (firstForm_ == 0) firstForm_ = id;
  return id;
}

// The program's picture stands for its icon. Where the program file carries its icon (the
// same picture, drawn by the build at each size the system asks for) the windows show
// that, as the shell does for the file; the picture itself, scaled by the system, where
// it carries none.
void Win32Backend::giveIcons(WindowRecord& w, const PixelImage* picture) {
  if (picture == nullptr) return;
  w.icon = fileIcon(instance_, GetSystemMetrics(SM_CXICON));
  w.smallIcon = fileIcon(instance_, GetSystemMetrics(SM_CXSMICON));
  if (!w.icon) w.icon = makeIcon(*picture);
  if (!w.icon) return;
  HICON caption = w.smallIcon ? w.smallIcon.get() : w.icon.get();
  SendMessageW(w.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(w.icon.get()));
  SendMessageW(w.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(caption));
}

void Win32Backend::showWindow(WindowId window, ShowState state) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application) return;
  WindowRecord* app = find(application_);
  if (app != nullptr && !applicationShown_) {
    ShowWindow(app->hwnd, SW_SHOWNOACTIVATE);
    applicationShown_ = true;
  }
  if (state == ShowState::Minimized && app != nullptr && window == firstForm_) {
    minimizeToButton(window, *w, false);
    return;
  }
  if (app != nullptr && IsIconic(app->hwnd) != FALSE) ShowWindow(app->hwnd, SW_RESTORE);
  ShowWindow(w->hwnd, showCommandFor(state));
  // Back from behind the button, a form of unchanged size may hear of no WM_SIZE.
  if (w->shown == ShowState::Minimized && IsIconic(w->hwnd) == FALSE) {
    reportState(window, *w, IsZoomed(w->hwnd) != FALSE ? ShowState::Maximized : ShowState::Normal);
  }
}

void Win32Backend::reportState(WindowId id, WindowRecord& w, ShowState state) {
  if (state == w.shown) return;
  w.shown = state;
  Event e;
  e.kind = Event::Kind::StateChanged;
  e.window = id;
  e.show = state;
  push(e);
}

// Minimised, the program is its task-bar button only: the form is hidden and the button's
// window is the one that is minimised, so that the button shows the state and restores it.
void Win32Backend::minimizeToButton(WindowId id, WindowRecord& w, bool activate) {
  WindowRecord* app = find(application_);
  if (app == nullptr) return;
  if (w.shown != ShowState::Minimized) {
    w.restoreTo = IsWindowVisible(w.hwnd) != FALSE && IsZoomed(w.hwnd) != FALSE
                      ? ShowState::Maximized
                      : ShowState::Normal;
  }
  ShowWindow(w.hwnd, SW_HIDE);
  ShowWindow(app->hwnd, activate ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
  reportState(id, w, ShowState::Minimized);
}

void Win32Backend::restoreFromButton() {
  WindowRecord* app = find(application_);
  WindowRecord* form = find(firstForm_);
  if (app == nullptr || form == nullptr) return;
  ShowWindow(app->hwnd, SW_RESTORE);
  if (form->shown == ShowState::Minimized) {
    ShowWindow(form->hwnd, showCommandFor(form->restoreTo));
    reportState(firstForm_, *form, form->restoreTo);
  } else if (IsIconic(form->hwnd) != FALSE) {
    ShowWindow(form->hwnd, SW_RESTORE);
  }
  SetActiveWindow(form->hwnd);
}

void Win32Backend::destroyWindow(WindowId window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  const HWND hwnd = it->second.hwnd;
  // The icons outlive the window that shows them.
  IconHandle icon = std::move(it->second.icon);
  IconHandle smallIcon = std::move(it->second.smallIcon);
  if (GetCapture() == hwnd) releaseCapture();
  byHandle_.erase(hwnd);
  windows_.erase(it);
  DestroyWindow(hwnd);
  if (window == application_) application_ = 0;
  if (window == firstForm_) firstForm_ = 0;
  // An owner takes its owned windows along.
  for (auto w = windows_.begin(); w != windows_.end();) {
    if (IsWindow(w->second.hwnd) == FALSE) {
      byHandle_.erase(w->second.hwnd);
      w = windows_.erase(w);
    } else {
      ++w;
    }
  }
  queue_.eraseIf([this](const Event& e) { return e.window != 0 && find(e.window) == nullptr; });
}

Size Win32Backend::clientSize(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? Size{} : it->second.client;
}

// --- scroll bars --------------------------------------------------------------------------

int Win32Backend::systemScrollBarThickness() const {
  const int t = GetSystemMetrics(SM_CXVSCROLL);
  return t > 0 ? t : 17;
}

// The window's inside as the layer lays it out: the client area and the bars beside it.
Size Win32Backend::insideOf(const WindowRecord& w, Size client) {
  if (w.vbar.visible) client.width += GetSystemMetrics(SM_CXVSCROLL);
  if (w.hbar.visible) client.height += GetSystemMetrics(SM_CYHSCROLL);
  return client;
}

void Win32Backend::setScrollBars(WindowId window, const ScrollBarState& horizontal,
                                 const ScrollBarState& vertical) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application) return;
  // Recorded first: showing or hiding a bar resizes the client area at once (WM_SIZE), and
  // the inside it reports must already count the new bars.
  w->hbar = horizontal;
  w->vbar = vertical;
  for (const auto& [bar, state] : {std::pair{SB_HORZ, horizontal}, std::pair{SB_VERT, vertical}}) {
    if (state.visible) {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMax = std::max(0, state.range - 1);
      info.nPage = static_cast<UINT>(std::max(0, state.page));
      info.nPos = state.position;
      SetScrollInfo(w->hwnd, bar, &info, TRUE);
    }
    ShowScrollBar(w->hwnd, bar, state.visible ? TRUE : FALSE);
  }
}

void Win32Backend::scrollTo(WindowId id, WindowRecord& w, bool horizontal, int position) {
  ScrollBarState& bar = horizontal ? w.hbar : w.vbar;
  if (!bar.visible || position == bar.position) return;
  bar.position = position;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(w.hwnd, horizontal ? SB_HORZ : SB_VERT, &info, TRUE);
  Event e;
  e.kind = Event::Kind::Scrolled;
  e.window = id;
  e.pos = Point{w.hbar.position, w.vbar.position};
  push(e);
}

// As Windows programs take the wheel: the lines a notch the user chose, turns that fall
// short of a notch kept for the next; the vertical wheel scrolls sideways when there is
// only a horizontal bar.
void Win32Backend::wheelTurned(WindowId id, WindowRecord& w, bool horizontal, int delta) {
  if (!horizontal && !w.vbar.visible && w.hbar.visible) {
    horizontal = true;
    delta = -delta;  // up scrolls towards the start, as towards the left
  }
  int& rest = horizontal ? w.hwheel : w.wheel;
  rest += delta;
  const int notches = rest / WHEEL_DELTA;
  rest %= WHEEL_DELTA;
  if (notches == 0) return;
  UINT lines = 3;
  SystemParametersInfoW(horizontal ? 0x006C /* SPI_GETWHEELSCROLLCHARS */ : SPI_GETWHEELSCROLLLINES,
                        0, &lines, 0);
  if (lines == WHEEL_PAGESCROLL) lines = 0;
  const ScrollBarState& bar = horizontal ? w.hbar : w.vbar;
  // The horizontal wheel's positive turn is to the right, the vertical one's is up.
  scrollTo(id, w, horizontal, wheeledPosition(horizontal ? -notches : notches, lines, bar));
}

PixelBand Win32Backend::lendBand(WindowId, const Rect& area, Size client) {
  // A band for an old size is shown all the same: GDI clips it to the window.
  PixelBand band = bands_.lend(area);
  band.client = client;
  return band;
}

void Win32Backend::putPixels(WindowId window, const PixelBand& band) {
  WindowRecord* w = find(window);
  if (w == nullptr || w->application || IsIconic(w->hwnd) != FALSE) return;
  HDC dc = GetDC(w->hwnd);
  if (dc == nullptr) return;
  putBand(dc, band);
  ReleaseDC(w->hwnd, dc);
}

// --- timers -------------------------------------------------------------------------------

TimerId Win32Backend::createTimer(unsigned intervalMs) {
  TimerId id = nextTimer_;
  while (id == 0 || timers_.count(id) != 0) ++id;
  nextTimer_ = id + 1;
  if (SetTimer(timerWindow_, id, intervalMs, nullptr) == 0) return 0;
  timers_[id] = intervalMs;
  return id;
}

void Win32Backend::destroyTimer(TimerId timer) {
  if (timers_.erase(timer) == 0) return;
  KillTimer(timerWindow_, timer);
  std::erase(due_, timer);
}

void Win32Backend::timerMessage(WPARAM wParam) {
  const auto id = static_cast<TimerId>(wParam);
  // Ticks that pile up while nobody takes them (a modal box, a long handler) are one.
  if (timers_.count(id) != 0 && std::find(due_.begin(), due_.end(), id) == due_.end()) {
    due_.push_back(id);
  }
}

// --- the loop -----------------------------------------------------------------------------

// Every event of the program's windows takes this road, from the layer's loop and from a
// box's. While a box is up (modalRepaint_ set) it is modal to all of the program's windows:
// their input is dropped and their exposures are repainted at once, or once the box is
// gone when that fails; the rest waits in the queue.
void Win32Backend::push(const Event& event) {
  if (modalRepaint_ != nullptr) {
    switch (event.kind) {
      case Event::Kind::PointerMove:
      case Event::Kind::ButtonDown:
      case Event::Kind::ButtonUp:
        return;
      case Event::Kind::Expose:
        if (*modalRepaint_) {
          try {
            (*modalRepaint_)(event);
            return;
          } catch (...) {
          }
        }
        break;
      default:
        break;
    }
  }
  queue_.push(event);
}

void Win32Backend::releaseCapture() {
  releasingCapture_ = true;
  ReleaseCapture();
  releasingCapture_ = false;
}

void Win32Backend::mouseButton(WindowId id, HWND hwnd, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  Event e;
  e.window = id;
  e.pos = pointOf(lParam);
  // Windows reports the buttons as they are after the event, as the layer wants them.
  e.shift = shiftStateFromMouse(wParam, altDown());
  switch (message) {
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN: e.kind = Event::Kind::ButtonDown; e.button = MouseButton::Left; break;
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONDOWN: e.kind = Event::Kind::ButtonDown; e.button = MouseButton::Right; break;
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONDOWN: e.kind = Event::Kind::ButtonDown; e.button = MouseButton::Middle; break;
    case WM_LBUTTONUP: e.kind = Event::Kind::ButtonUp; e.button = MouseButton::Left; break;
    case WM_RBUTTONUP: e.kind = Event::Kind::ButtonUp; e.button = MouseButton::Right; break;
    default: e.kind = Event::Kind::ButtonUp; e.button = MouseButton::Middle; break;
  }
  if (modalRepaint_ != nullptr) return;  // under a box: no capture, and push() drops it
  // The layer decides who gets the moves; the system's capture makes the moves outside
  // the window arrive at all while the left button is held.
  if (e.button == MouseButton::Left) {
    if (e.kind == Event::Kind::ButtonDown) {
      if (GetCapture() != hwnd) SetCapture(hwnd);
    } else if (GetCapture() == hwnd) {
      releaseCapture();
    }
  }
  push(e);
}

LRESULT Win32Backend::formMessage(WindowId id, WindowRecord& w, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
  Event e;
  e.window = id;
  switch (message) {
    case WM_MOUSEMOVE:
      e.kind = Event::Kind::PointerMove;
      e.pos = pointOf(lParam);
      e.shift = shiftStateFromMouse(wParam, altDown());
      push(e);
      return 0;

    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP:
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP:
      mouseButton(id, w.hwnd, message, wParam, lParam);
      return 0;

    case WM_CAPTURECHANGED:
      // Taken away by someone else (another window, a menu, a drag of the frame); a
      // release of our own is no news to the layer.
      if (!releasingCapture_) {
        e.kind = Event::Kind::PointerGrabLost;
        push(e);
      }
      return 0;

    case WM_ERASEBKGND:
      return 1;  // the paint that follows covers every pixel

    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w.hwnd, &ps);
      EndPaint(w.hwnd, &ps);
      e.kind = Event::Kind::Expose;
      e.area = Rect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
      if (!e.area.empty()) push(e);
      return 0;
    }

    case WM_SIZE: {
      ShowState state{};
      if (!showStateFromSize(wParam, state)) return 0;
      // An icon has no client area; the layer keeps the size it will get back.
      if (state != ShowState::Minimized) {
        const Size size = insideOf(w, Size{LOWORD(lParam), HIWORD(lParam)});
        if (size != w.client) {
          w.client = size;
          e.kind = Event::Kind::Resized;
          e.size = size;
          push(e);
        }
      }
      reportState(id, w, state);
      return 0;
    }

    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE && id == firstForm_ && application_ != 0) {
        minimizeToButton(id, w, true);
        return 0;
      }
      return DefWindowProcW(w.hwnd, message, wParam, lParam);

    case WM_HSCROLL:
    case WM_VSCROLL: {
      const bool horizontal = message == WM_HSCROLL;
      const ScrollBarState& bar = horizontal ? w.hbar : w.vbar;
      int track = bar.position;
      if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) {
        // The 32-bit place, not the message's 16 bits.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(w.hwnd, horizontal ? SB_HORZ : SB_VERT, &info) != FALSE)
          track = info.nTrackPos;
      }
      scrollTo(id, w, horizontal, scrolledPosition(LOWORD(wParam), track, bar));
      return 0;
    }

    case WM_MOUSEWHEEL:
    case 0x020E:  // WM_MOUSEHWHEEL
      wheelTurned(id, w, message != WM_MOUSEWHEEL, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;

    case WM_SYSCOLORCHANGE:
      // The background is the system's button face, asked for at each paint.
      InvalidateRect(w.hwnd, nullptr, FALSE);
      return 0;

    case WM_CLOSE:
      // The layer decides, and destroys the window itself.
      e.kind = Event::Kind::CloseRequest;
      push(e);
      return 0;

    default:
      return DefWindowProcW(w.hwnd, message, wParam, lParam);
  }
}

LRESULT Win32Backend::applicationMessage(WindowRecord& w, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
  // The task-bar button stands for the first form: what is done to the button is done
  // to that form.
  const WindowRecord* form = find(firstForm_);
  switch (message) {
    case WM_CLOSE:
      if (form != nullptr) {
        Event e;
        e.kind = Event::Kind::CloseRequest;
        e.window = firstForm_;
        push(e);
      }
      return 0;

    case WM_SYSCOMMAND:
      if (form != nullptr) {
        switch (wParam & 0xFFF0) {
          case SC_MINIMIZE: minimizeToButton(firstForm_, *find(firstForm_), true); return 0;
          case SC_RESTORE: restoreFromButton(); return 0;
          default: break;
        }
      }
      break;

    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && form != nullptr) PostMessageW(w.hwnd, kActivateForm, 0, 0);
      return 0;

    case kActivateForm:
      if (form != nullptr && IsWindowVisible(form->hwnd) != FALSE && IsIconic(form->hwnd) == FALSE &&
          IsWindowEnabled(form->hwnd) != FALSE && GetActiveWindow() == w.hwnd) {
        SetActiveWindow(form->hwnd);
      }
      return 0;

    default:
      break;
  }
  return DefWindowProcW(w.hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Backend::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) {
    if (hwnd == self->timerWindow_) {
      if (message == WM_TIMER) {
        self->timerMessage(wParam);
        return 0;
      }
    } else if (const WindowId id = self->idOf(hwnd); id != 0) {
      WindowRecord& w = self->windows_.at(id);
      return w.application ? self->applicationMessage(w, message, wParam, lParam)
                           : self->formMessage(id, w, message, wParam, lParam);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Win32Backend::nextEvent(Event& event, bool wait) {
  for (;;) {
    if (queue_.pop(event)) return true;
    // One message at a time, so that the layer sees events in the order they came. The
    // system hands out WM_TIMER only when nothing else waits, and the ticks it brings are
    // held back until the queue is empty as well.
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      if (msg.message == WM_QUIT) {
        event = Event{};
        event.kind = Event::Kind::Quit;
        event.code = static_cast<int>(msg.wParam);
        return true;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    if (!due_.empty()) {
      event = Event{};
      event.kind = Event::Kind::Timer;
      event.timer = due_.front();
      due_.erase(due_.begin());
      return true;
    }
    if (!wait) return false;
    WaitMessage();
  }
}

// --- boxes --------------------------------------------------------------------------------

void Win32Backend::showMessageBox(const BoxRequest& box,
                                  const std::function<void(const Event&)>& repaint) {
  if (const HWND captured = GetCapture(); captured != nullptr && idOf(captured) != 0) releaseCapture();
  HWND owner = nullptr;
  if (const WindowRecord* w = find(box.owner); w != nullptr && !w->application) owner = w->hwnd;
  const auto* outer = std::exchange(modalRepaint_, &repaint);
  MessageBoxW(owner, widen(box.text).c_str(), widen(box.title).c_str(),
              messageBoxStyle(owner != nullptr));
  modalRepaint_ = outer;
}

}  // namespace tk::win32
