#include "gdi.h"

#include <vector>

namespace tk::win32 {

namespace {

struct ObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Object = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter>;

// 32 bits a pixel, top row first: the layer's 0x00RRGGBB words are the DIB's B, G, R, X
// bytes on a little-endian machine, so rows copy as they are.
BITMAPINFO topDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

BOOL CALLBACK firstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<const wchar_t**>(found) = name;
  return FALSE;  // the first is the one
}

}  // namespace

IconHandle makeIcon(const PixelImage& picture) {
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0 || picture.pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    return nullptr;
  const BITMAPINFO info = topDownInfo(w, h);
  void* bits = nullptr;
  Object color(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || bits == nullptr) return nullptr;
  // Alpha 255 throughout: the picture has no transparent parts.
  auto* out = static_cast<std::uint32_t*>(bits);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) out[i] = picture.pixels[i] | 0xff000000U;
  // An all-clear AND mask: every pixel shows the colour bitmap.
  const std::vector<std::uint8_t> clear(static_cast<std::size_t>((w + 15) / 16 * 2 * h), 0);
  Object mask(CreateBitmap(w, h, 1, 1, clear.data()));
  if (!mask) return nullptr;
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmMask = static_cast<HBITMAP>(mask.get());
  icon.hbmColor = static_cast<HBITMAP>(color.get());
  return IconHandle(CreateIconIndirect(&icon));  // copies both bitmaps
}

IconHandle fileIcon(HINSTANCE instance, int size) {
  // Names are pointers into the module's resources, valid as long as the module is loaded.
  const wchar_t* first = nullptr;
  EnumResourceNamesW(instance, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, firstName,
                     reinterpret_cast<LONG_PTR>(&first));
  if (first == nullptr) return nullptr;
  return IconHandle(
      static_cast<HICON>(LoadImageW(instance, first, IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

void putBand(HDC dc, const PixelBand& band) {
  const Rect& r = band.area;
  if (r.empty() || band.pixels == nullptr || dc == nullptr) return;
  // The band is a DIB of exactly its size as it is, drawn from its origin, which sidesteps
  // SetDIBitsToDevice's bottom-up source coordinates.
  const BITMAPINFO info = topDownInfo(r.width(), r.height());
  SetDIBitsToDevice(dc, r.left, r.top, static_cast<DWORD>(r.width()), static_cast<DWORD>(r.height()),
                    0, 0, 0, static_cast<UINT>(r.height()), band.pixels, &info, DIB_RGB_COLORS);
}

}  // namespace tk::win32
