// The layer's operating-system calls on Windows: the executable's path and the module a
// code address belongs to.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

#include "toolkit/application.h"
#include "toolkit/seam/os.h"

namespace {

// Resolves the program's own path, then code addresses in the program and in a system DLL,
// checking offsets against the module handles, which are load addresses. The empty function only
// lends its address.
[[gnu::noinline]] void codeOfThisProgram() { asm volatile(""); }

TEST(ExecutablePath, IsTheModulePathWithForwardSlashes) {
  const std::string path = tk::executablePath();
  EXPECT_EQ(path.find('\\'), std::string::npos) << path;
  // Keeps size() - 16 from wrapping below zero; "/win32_tests.exe" has exactly 16 characters.
  ASSERT_GE(path.size(), 16U);
  EXPECT_EQ(path.substr(path.size() - 16), "/win32_tests.exe") << path;
  EXPECT_EQ(tk::applicationTitle(path), "win32_tests");
}

TEST(LocateCode, NamesTheModuleAndTheOffsetFromItsStart) {
  const auto* own = reinterpret_cast<const void*>(&codeOfThisProgram);
  const tk::CodeLocation here = tk::locateCode(own);
  EXPECT_EQ(here.module, "win32_tests.exe");
  EXPECT_EQ(here.offset, reinterpret_cast<std::uintptr_t>(own) -
                             reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));

  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto* system = reinterpret_cast<const void*>(GetProcAddress(kernel, "GetTickCount"));
  const tk::CodeLocation there = tk::locateCode(system);
  // Compared without case, since the system may spell its module names in capitals.
  EXPECT_EQ(_stricmp(there.module.c_str(), "kernel32.dll"), 0) << there.module;
  EXPECT_EQ(there.offset, reinterpret_cast<std::uintptr_t>(system) -
                              reinterpret_cast<std::uintptr_t>(kernel));

  // A null address falls back to the program itself at offset 0.
  const tk::CodeLocation nowhere = tk::locateCode(nullptr);
  EXPECT_EQ(nowhere.module, "win32_tests.exe");
  EXPECT_EQ(nowhere.offset, 0U);
}

}  // namespace
