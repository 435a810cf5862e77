// Reading and writing window properties in the shapes the window-manager conventions use.
#pragma once

#include "xlib.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connection.h"

namespace tk::x11 {

// UTF8_STRING, as _NET_WM_NAME and _NET_WM_ICON_NAME want it.
void setUtf8(const Connection& c, Window w, Atom property, const std::string& text);
// A legacy text property (WM_NAME, WM_ICON_NAME): STRING is Latin-1 (ICCCM 2.7.1), so text
// that fits is converted; anything else goes as UTF8_STRING, which current WMs read.
void setLegacyText(const Connection& c, Window w, Atom property, const std::string& utf8);
// Format-32 data goes through Xlib as long, eight bytes per item on 64-bit systems.
void setCardinals(const Connection& c, Window w, Atom property, std::span<const long> values);
void setAtoms(const Connection& c, Window w, Atom property, std::span<const Atom> atoms);
void setWindow(const Connection& c, Window w, Atom property, Window value);

// Format-32 items of the given type (AnyPropertyType for any); nullopt if absent, or longer
// than kMaxPropertyItems or kMaxPropertyBytes (outside.h).
std::optional<std::vector<unsigned long>> readLongs(const Connection& c, Window w,
                                                    Atom property, Atom type);
std::optional<std::string> readString(const Connection& c, Window w, Atom property);

}  // namespace tk::x11
