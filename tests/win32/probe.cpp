// Tells the end-to-end run what the system knows of the program's windows, one line of
// "key=value" words a command, and acts on them where a real user could not be asked to.
//
//   probe window TITLE    where the top-level window TITLE is, its state and its owner
//   probe box TITLE       the message box TITLE: its text, owner and icon
//   probe close TITLE     posts WM_CLOSE to the window TITLE, as the system menu's Close does
//   probe minimize TITLE  posts SC_MINIMIZE to the window TITLE, as its minimise button does
//   probe restore TITLE   posts SC_RESTORE to the owner of TITLE, as a click on the program's
//                         minimised task-bar button does
//   probe font NAME H     what CreateFont(H, ..., NAME) gives: face, height, ascent
//   probe buttonface R G B  sets the session's button face, as the colour settings do
//   probe shortcut FILE   the target, arguments and icon of the shortcut FILE (.lnk)
//   probe resize TITLE W H  gives the window TITLE the outer size W x H, as a drag does
//   probe scrollbars TITLE  which of the system's scroll bars the window TITLE has
//   probe scroll TITLE vert|horz CODE  posts WM_VSCROLL or WM_HSCROLL with the SB_* CODE,
//                         as a click on the bar's arrows, track or thumb does
//
// Exit code 0 when the window was found (or the font made), 1 when not, 2 on bad usage.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Line ends as visible escapes, so that one record stays on one line.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::wstring windowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

// The first visible top-level window with that title and a class of our own (not a box).
HWND findTopLevel(const std::wstring& title, const wchar_t* className) {
  return FindWindowW(className, title.c_str());
}

int window(const std::wstring& title) {
  HWND hwnd = findTopLevel(title, nullptr);
  if (hwnd == nullptr) {
    std::printf("found=0\n");
    return 1;
  }
  RECT outer{};
  RECT client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  TITLEBARINFO bar{};
  bar.cbSize = sizeof bar;
  GetTitleBarInfo(hwnd, &bar);
  // The close button is the last of the caption's buttons, at its right end.
  const int button = GetSystemMetrics(SM_CXSIZE);
  const int closeX = bar.rcTitleBar.right - button / 2 - 1;
  const int closeY = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  HWND active = GetForegroundWindow();
  std::printf("found=1 outer=%ld,%ld,%ld,%ld client=%ldx%ld origin=%ld,%ld visible=%d iconic=%d "
              "zoomed=%d enabled=%d foreground=%d style=%08lx caption=%ld,%ld,%ld,%ld close=%d,%d",
              outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
              client.right, client.bottom, origin.x, origin.y, IsWindowVisible(hwnd) ? 1 : 0,
              IsIconic(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0,
              active == hwnd ? 1 : 0, static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)),
              bar.rcTitleBar.left, bar.rcTitleBar.top, bar.rcTitleBar.right, bar.rcTitleBar.bottom,
              closeX, closeY);
  if (owner != nullptr) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    std::printf(" owner=1 ownerTitle=%s ownerVisible=%d ownerIconic=%d ownerSize=%ldx%ld "
                "ownerOwned=%d ownerToolWindow=%d",
                narrow(windowText(owner)).c_str(), IsWindowVisible(owner) ? 1 : 0,
                IsIconic(owner) ? 1 : 0,
                ownerRect.right - ownerRect.left, ownerRect.bottom - ownerRect.top,
                GetWindow(owner, GW_OWNER) != nullptr ? 1 : 0,
                (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0 ? 1 : 0);
  } else {
    std::printf(" owner=0");
  }
  std::printf("\n");
  return 0;
}

int box(const std::wstring& title) {
  HWND hwnd = findTopLevel(title, L"#32770");
  if (hwnd == nullptr) {
    std::printf("found=0\n");
    return 1;
  }
  // A message box's text is its static control 0xFFFF; its icon is control 0x14 on
  // Windows and 0x440 under wine.
  HWND text = GetDlgItem(hwnd, 0xFFFF);
  HWND icon = GetDlgItem(hwnd, 0x14);
  if (icon == nullptr) icon = GetDlgItem(hwnd, 0x440);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  std::printf("found=1 owner=%d icon=%d ok=%d visible=%d textctl=%d text=%s\n",
              owner != nullptr ? 1 : 0, icon != nullptr ? 1 : 0,
              GetDlgItem(hwnd, IDOK) != nullptr ? 1 : 0, IsWindowVisible(hwnd) ? 1 : 0,
              text != nullptr ? 1 : 0,
              escaped(narrow(text != nullptr ? windowText(text) : std::wstring())).c_str());
  return 0;
}

// post TITLE TO_OWNER MESSAGE WPARAM: posts to the window TITLE or to its owner.
int post(const std::wstring& title, bool toOwner, UINT message, WPARAM wParam, const char* what) {
  HWND hwnd = findTopLevel(title, nullptr);
  if (hwnd != nullptr && toOwner) hwnd = GetWindow(hwnd, GW_OWNER);
  if (hwnd == nullptr) {
    std::printf("found=0\n");
    return 1;
  }
  PostMessageW(hwnd, message, wParam, 0);
  std::printf("found=1 posted=%s\n", what);
  return 0;
}

int font(const std::wstring& name, int height) {
  HFONT f = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  if (f == nullptr) return 1;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SIZE zero{};
  GetTextExtentPoint32W(dc, L"0", 1, &zero);
  std::printf("face=%s height=%ld ascent=%ld descent=%ld internal=%ld zero=%ldx%ld dpi=%d\n",
              narrow(face).c_str(), tm.tmHeight, tm.tmAscent, tm.tmDescent,
              tm.tmInternalLeading, zero.cx, zero.cy, GetDeviceCaps(dc, LOGPIXELSY));
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
  return 0;
}

int buttonFace(long r, long g, long b) {
  const int element = COLOR_BTNFACE;
  const COLORREF colour = RGB(r, g, b);
  // Every top-level window hears of it (WM_SYSCOLORCHANGE), the program's among them.
  if (SetSysColors(1, &element, &colour) == FALSE) return 1;
  std::printf("buttonface=%d,%d,%d\n", GetRValue(GetSysColor(COLOR_BTNFACE)),
              GetGValue(GetSysColor(COLOR_BTNFACE)), GetBValue(GetSysColor(COLOR_BTNFACE)));
  return 0;
}

int resize(const std::wstring& title, int width, int height) {
  HWND hwnd = findTopLevel(title, nullptr);
  if (hwnd == nullptr) {
    std::printf("found=0\n");
    return 1;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(hwnd, &client);
  std::printf("found=1 client=%ldx%ld\n", client.right, client.bottom);
  return 0;
}

int scrollBars(const std::wstring& title) {
  HWND hwnd = findTopLevel(title, nullptr);
  if (hwnd == nullptr) {
    std::printf("found=0\n");
    return 1;
  }
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  RECT client{};
  GetClientRect(hwnd, &client);
  std::printf("found=1 horz=%d vert=%d client=%ldx%ld\n", (style & WS_HSCROLL) != 0 ? 1 : 0,
              (style & WS_VSCROLL) != 0 ? 1 : 0, client.right, client.bottom);
  return 0;
}

// What the shell starts for a shortcut, read as the shell reads it.
int shortcut(const std::wstring& file) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int code = 1;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      wchar_t target[MAX_PATH] = L"";
      wchar_t arguments[MAX_PATH] = L"";
      wchar_t icon[MAX_PATH] = L"";
      int iconIndex = -1;
      if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
        link->GetArguments(arguments, MAX_PATH);
        link->GetIconLocation(icon, MAX_PATH, &iconIndex);
        // Paths may hold spaces: each value runs to the next tab.
        std::printf("target=%s\targuments=%s\ticon=%s\ticonIndex=%d\n", narrow(target).c_str(),
                    narrow(arguments).c_str(), narrow(icon).c_str(), iconIndex);
        code = 0;
      }
      persist->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  int code = 2;
  if (argc == 3 && command == L"window") code = window(argv[2]);
  else if (argc == 3 && command == L"box") code = box(argv[2]);
  else if (argc == 3 && command == L"close") code = post(argv[2], false, WM_CLOSE, 0, "WM_CLOSE");
  else if (argc == 3 && command == L"minimize")
    code = post(argv[2], false, WM_SYSCOMMAND, SC_MINIMIZE, "SC_MINIMIZE");
  else if (argc == 3 && command == L"restore")
    code = post(argv[2], true, WM_SYSCOMMAND, SC_RESTORE, "SC_RESTORE");
  else if (argc == 4 && command == L"font") code = font(argv[2], std::wcstol(argv[3], nullptr, 10));
  else if (argc == 3 && command == L"shortcut") code = shortcut(argv[2]);
  else if (argc == 5 && command == L"resize")
    code = resize(argv[2], std::wcstol(argv[3], nullptr, 10), std::wcstol(argv[4], nullptr, 10));
  else if (argc == 3 && command == L"scrollbars") code = scrollBars(argv[2]);
  else if (argc == 5 && command == L"scroll")
    code = post(argv[2], false, std::wstring(argv[3]) == L"horz" ? WM_HSCROLL : WM_VSCROLL,
                static_cast<WPARAM>(std::wcstol(argv[4], nullptr, 10)), "scroll");
  else if (argc == 5 && command == L"buttonface")
    code = buttonFace(std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10),
                      std::wcstol(argv[4], nullptr, 10));
  else
    std::fprintf(stderr, "usage: probe window|box|close|minimize|restore TITLE\n"
                         "       probe font NAME HEIGHT\n"
                         "       probe buttonface R G B\n"
                         "       probe shortcut FILE\n"
                         "       probe resize TITLE W H | scrollbars TITLE\n"
                         "       probe scroll TITLE vert|horz CODE\n");
  std::fflush(stdout);
  return code;
}
