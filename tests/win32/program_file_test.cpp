// hover.exe as the shell and the loader read it: the icon group with the program's picture
// at every size, the version details, the manifest. Read from the built file with the
// system's own calls, not from the sources that made it.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pictures/icon.h"
#include "pictures/icon_file.h"

namespace {

// The empty wide literal joins the macro's narrow string literal and makes the whole path wide, so
// HOVER_PROGRAM_FILE has to expand to a quoted string.
const std::wstring kProgram = L"" HOVER_PROGRAM_FILE;

// unique_ptr skips its deleter for a null handle, so a failed load never reaches FreeLibrary.
// Pointers into the module's resources or headers are good only while the Module lives.
struct ModuleCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;
// For icons the caller owns: those LoadImageW makes without LR_SHARED, and those ExtractIconExW
// hands out.
struct IconCloser {
  void operator()(HICON i) const { DestroyIcon(i); }
};
using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconCloser>;

// Maps the file as data, so none of its code runs and its imports are not resolved. The result is
// empty when the load fails, which callers check first.
Module programFile() {
  return Module(LoadLibraryExW(kProgram.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The icon's colour pixels as the layer holds pixels; empty when they cannot be read.
tk::PixelImage pixelsOf(HICON icon) {
  ICONINFO info{};
  // On success GetIconInfo makes two new bitmaps, colour and mask, that belong to the caller.
  if (icon == nullptr || GetIconInfo(icon, &info) == FALSE) return {};
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for rows from the top down; a positive one would deliver the picture
  // upside down.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so GetDIBits can fill the vector directly, one
  // element per pixel.
  bi.bmiHeader.biBitCount = 32;
  tk::PixelImage out{bm.bmWidth, bm.bmHeight,
                     std::vector<tk::Rgb>(static_cast<std::size_t>(bm.bmWidth * bm.bmHeight))};
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight),
                             out.pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // Both bitmaps go before the row count is checked, so the early return leaks nothing.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // GetDIBits returns the number of rows it copied, 0 on failure; a partly filled picture is not
  // passed on.
  if (rows != bm.bmHeight) return {};
  // The top byte is cleared so that comparisons see colour alone.
  for (tk::Rgb& p : out.pixels) p &= 0xffffffU;
  return out;
}

// The parameter is the icon's edge in pixels.
class ProgramIcon : public ::testing::TestWithParam<int> {};

TEST_P(ProgramIcon, IsThePictureAtThatSize) {
  const int size = GetParam();
  const Module file = programFile();
  ASSERT_TRUE(file) << "cannot open the program file, error " << GetLastError();
  const Icon icon(static_cast<HICON>(
      LoadImageW(file.get(), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
  ASSERT_NE(icon, nullptr) << "no MAINICON at " << size;
  const tk::PixelImage picture = pictures::mainIcon();
  // At 32 the picture is expected untouched; other sizes must equal what resampledIcon makes of
  // it.
  const tk::PixelImage expected = size == 32 ? picture : pictures::resampledIcon(picture, size);
  EXPECT_EQ(pixelsOf(icon.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(EverySize, ProgramIcon, ::testing::ValuesIn(pictures::kIconFileSizes));

// The rule, counted out by hand at the two whole ratios: 256 repeats each pixel as an 8 x 8
// block, 16 is the mean of each 2 x 2 block, rounded.
TEST(ProgramIconRule, WholeRatiosReplicateOrAverage) {
  const Module file = programFile();
  ASSERT_TRUE(file);
  const tk::PixelImage picture = pictures::mainIcon();
  // The pixels are copied out before the icon is destroyed. A missing icon yields an empty image,
  // which the width checks below turn into a failure.
  const auto load = [&](int size) {
    const Icon icon(static_cast<HICON>(
        LoadImageW(file.get(), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    return pixelsOf(icon.get());
  };
  const tk::PixelImage big = load(256);
  ASSERT_EQ(big.width, 256);
  // Pixel (17, 8) must equal the picture's (2, 1), and 255 / 8 = 31 stays inside the picture.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(big.at(x, y), picture.at(x / 8, y / 8)) << x << "," << y;
  const tk::PixelImage small = load(16);
  ASSERT_EQ(small.width, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const tk::Rgb c = picture.at(2 * x + dx, 2 * y + dy);
        sum[0] += tk::redOf(c);
        sum[1] += tk::greenOf(c);
        sum[2] += tk::blueOf(c);
      }
      // Adding 2 before dividing by 4 rounds to nearest, halves upward: a sum of 9 gives 2, a sum
      // of 10 gives 3.
      ASSERT_EQ(small.at(x, y), tk::makeRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4))
          << x << "," << y;
    }
  }
}

TEST(ProgramFile, ShellShowsTheProgramsIcon) {
  HICON large = nullptr;
  // Index 0 is the first icon in the file, so this also fails if another icon group comes ahead of
  // the program's.
  ASSERT_EQ(ExtractIconExW(kProgram.c_str(), 0, &large, nullptr, 1), 1U);
  const Icon icon(large);
  const tk::PixelImage shown = pixelsOf(icon.get());
  // The system's large icon size, which is the picture's own at the usual density.
  if (shown.width == 32) {
    EXPECT_EQ(shown, pictures::mainIcon());
  } else {
    EXPECT_EQ(shown, pictures::resampledIcon(pictures::mainIcon(), shown.width));
  }
}

// Looks in one string table only and returns an empty string when the name is missing there. The
// value points into block and its length counts the closing NUL, hence the copy of length - 1
// characters.
std::wstring versionString(const std::vector<char>& block, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), key.c_str(), &value, &length) == FALSE || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(ProgramFile, DetailsNameTheProgramAndItsVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(kProgram.c_str(), &ignored);
  ASSERT_GT(size, 0U) << "no version resource";
  std::vector<char> block(size);
  ASSERT_NE(GetFileVersionInfoW(kProgram.c_str(), 0, size, block.data()), FALSE);

  // Points into block, so block must outlive it.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_NE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), FALSE);
  // Each half packs two 16-bit numbers: 1.2 becomes 0x00010002. The patch sits in the high word of
  // the second half, so the fourth number must be 0.
  const DWORD ms = (HOVER_VERSION_MAJOR << 16) | HOVER_VERSION_MINOR;
  const DWORD ls = static_cast<DWORD>(HOVER_VERSION_PATCH) << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const struct {
    const wchar_t* name;
    std::wstring value;
  } strings[] = {
      {L"ProductName", L"hover"},
      {L"FileDescription", L"A red disc that lights up while the pointer is over it"},
      {L"OriginalFilename", L"hover.exe"},
      {L"FileVersion", L"" HOVER_VERSION},
      {L"ProductVersion", L"" HOVER_VERSION},
  };
  for (const auto& s : strings) EXPECT_EQ(versionString(block, s.name), s.value) << s.name;
  // Only the word is looked for, so the rest of the notice may change.
  EXPECT_NE(versionString(block, L"LegalCopyright").find(L"Copyright"), std::wstring::npos);
}

TEST(ProgramFile, ManifestDeclaresDensityAwarenessSystemsAndControls) {
  const Module file = programFile();
  ASSERT_TRUE(file);
  // Type 24 is RT_MANIFEST, and id 1 is where an executable keeps the manifest used at process
  // creation.
  HRSRC found = FindResourceW(file.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const auto* text = static_cast<const char*>(LockResource(LoadResource(file.get(), found)));
  // Resource data carries no closing NUL, so its length has to come from SizeofResource.
  const std::string manifest(text, SizeofResource(file.get(), found));
  // Matched as plain text: a change of spacing or attribute order inside a needle fails, even if
  // the XML means the same.
  for (const char* needle : {
           "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
           "true</dpiAware>",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista, the oldest the imports allow
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
           "level=\"asInvoker\"",
       }) {
    EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
  }
}

// The header's oldest system must be what the imports need, or the loader runs the program
// where it cannot work (or, claiming more, refuses it where it can).
TEST(ProgramFile, HeaderAsksForVista) {
  const Module file = programFile();
  ASSERT_TRUE(file);
  // A data file's handle points one byte past the image's start.
  const auto* base = reinterpret_cast<const unsigned char*>(
      reinterpret_cast<std::uintptr_t>(file.get()) & ~static_cast<std::uintptr_t>(3));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.MajorSubsystemVersion, 6);
  EXPECT_EQ(nt->OptionalHeader.MinorSubsystemVersion, 0);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0U) << "a link time in the file";
  // Stripped: no symbol table and no debugging sections.
  EXPECT_EQ(nt->FileHeader.PointerToSymbolTable, 0U);
  const auto* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    // A section name fills up to 8 bytes and has no NUL when it uses all of them, hence the
    // bounded length.
    const std::string name(reinterpret_cast<const char*>(section[i].Name),
                           strnlen(reinterpret_cast<const char*>(section[i].Name), 8));
    // rfind with position 0 tests the prefix only. A name over 8 characters, such as .debug_info,
    // is stored as a slash and an offset into the string table.
    EXPECT_NE(name.rfind("/", 0), 0U) << "a long section name (debugging data): " << name;
    EXPECT_NE(name.rfind(".debug", 0), 0U) << name;
  }
}

}  // namespace
