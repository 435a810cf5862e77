// Starts a program the way the end-to-end run needs it started, waits for it, and passes
// its exit code on.
//
//   launch [--show N] [--refuse-timers] PROGRAM [ARGUMENTS...]
//
// --show N       start-up information with STARTF_USESHOWWINDOW and wShowWindow N, as a
//                shortcut set to run minimised or maximised passes it
// --refuse-timers  the system refuses every SetTimer of the program: user32's SetTimer is
//                made to return 0 in the new process before any of its code runs, as on a
//                system out of timers. The program itself is the unchanged one.
//
// Prints "started pid=N" once the program runs and "exit code=N" when it has ended.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Arguments are quoted so that CommandLineToArgvW and the C runtime read them back as
// they were.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

bool read(HANDLE process, const void* at, void* into, std::size_t size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, at, into, size, &got) != FALSE && got == size;
}

// The name a module's export directory gives itself ("USER32.dll"), or "".
std::string exportName(HANDLE process, const BYTE* base) {
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS nt{};
  if (!read(process, base, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return {};
  if (!read(process, base + dos.e_lfanew, &nt, sizeof nt) || nt.Signature != IMAGE_NT_SIGNATURE) return {};
  const IMAGE_DATA_DIRECTORY& dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  IMAGE_EXPORT_DIRECTORY exports{};
  if (dir.VirtualAddress == 0 || !read(process, base + dir.VirtualAddress, &exports, sizeof exports))
    return {};
  char name[64] = {};
  SIZE_T got = 0;
  ReadProcessMemory(process, base + exports.Name, name, sizeof name - 1, &got);
  return name;
}

// "return 0" for SetTimer's calling convention.
#if defined(_M_IX86) || defined(__i386__)
const unsigned char kReturnZero[] = {0x31, 0xC0, 0xC2, 0x10, 0x00};  // xor eax,eax; ret 16
#else
const unsigned char kReturnZero[] = {0x31, 0xC0, 0xC3};  // xor eax,eax; ret
#endif

bool patch(HANDLE process, BYTE* at) {
  DWORD old = 0;
  if (VirtualProtectEx(process, at, sizeof kReturnZero, PAGE_EXECUTE_READWRITE, &old) == FALSE) return false;
  SIZE_T written = 0;
  const bool ok = WriteProcessMemory(process, at, kReturnZero, sizeof kReturnZero, &written) != FALSE &&
                  written == sizeof kReturnZero;
  VirtualProtectEx(process, at, sizeof kReturnZero, old, &old);
  FlushInstructionCache(process, at, sizeof kReturnZero);
  return ok;
}

// Debugs the new process up to the loader's breakpoint, when its DLLs are mapped and none
// of its own code has run, patches SetTimer there and lets the process go on alone.
bool refuseTimers(const PROCESS_INFORMATION& pi) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) user32 = LoadLibraryW(L"user32.dll");
  const auto* local = reinterpret_cast<const BYTE*>(GetProcAddress(user32, "SetTimer"));
  if (local == nullptr) return false;
  // The same DLL file in both processes: the function sits at the same offset.
  const auto offset = static_cast<std::size_t>(local - reinterpret_cast<const BYTE*>(user32));
  BYTE* remoteUser32 = nullptr;
  bool patched = false;
  for (;;) {
    DEBUG_EVENT ev{};
    if (WaitForDebugEvent(&ev, 30000) == FALSE) return false;
    DWORD status = DBG_CONTINUE;
    switch (ev.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (ev.u.CreateProcessInfo.hFile != nullptr) CloseHandle(ev.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT: {
        if (ev.u.LoadDll.hFile != nullptr) CloseHandle(ev.u.LoadDll.hFile);
        auto* base = static_cast<BYTE*>(ev.u.LoadDll.lpBaseOfDll);
        if (_stricmp(exportName(pi.hProcess, base).c_str(), "user32.dll") == 0) remoteUser32 = base;
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        if (ev.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT && !patched) {
          patched = remoteUser32 != nullptr && patch(pi.hProcess, remoteUser32 + offset);
          if (!patched) std::fprintf(stderr, "launch: could not patch SetTimer in the program\n");
          ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE);
          DebugSetProcessKillOnExit(FALSE);
          DebugActiveProcessStop(pi.dwProcessId);
          return patched;
        }
        status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE);
        return false;
      default:
        break;
    }
    ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int show = -1;
  bool refuse = false;
  int i = 1;
  for (; i < argc && std::wcsncmp(argv[i], L"--", 2) == 0; ++i) {
    if (std::wcscmp(argv[i], L"--show") == 0 && i + 1 < argc) {
      show = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
    } else if (std::wcscmp(argv[i], L"--refuse-timers") == 0) {
      refuse = true;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: launch [--show N] [--refuse-timers] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  std::wstring commandLine;
  for (int a = i; a < argc; ++a) commandLine += (a > i ? L" " : L"") + quoted(argv[a]);
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');

  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (show >= 0) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
  }
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(argv[i], mutableLine.data(), nullptr, nullptr, FALSE,
                     refuse ? DEBUG_ONLY_THIS_PROCESS : 0, nullptr, nullptr, &si, &pi) == FALSE) {
    std::fprintf(stderr, "launch: cannot start the program (error %lu)\n", GetLastError());
    return 3;
  }
  if (refuse && !refuseTimers(pi)) {
    TerminateProcess(pi.hProcess, 4);
    return 4;
  }
  std::printf("started pid=%lu\n", pi.dwProcessId);
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::printf("exit code=%lu\n", code);
  return static_cast<int>(code);
}
