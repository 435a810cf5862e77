#include "startup_notification.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "properties.h"

namespace tk::x11 {

namespace {

const char* startupId() {
  const char* id = std::getenv("DESKTOP_STARTUP_ID");
  return id != nullptr && *id != '\0' ? id : nullptr;
}

// Values with blanks, quotes or backslashes are quoted, the last two escaped.
std::string quoted(const std::string& value) {
  if (value.find_first_of(" \"\\") == std::string::npos) return value;
  std::string out = "\"";
  for (char ch : value) {
    if (ch == '"' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out + "\"";
}

}  // namespace

long startupTimestamp(const std::string& id) {
  const auto at = id.rfind("_TIME");
  if (at == std::string::npos || at + 5 == id.size()) return -1;
  long value = 0;
  for (std::size_t i = at + 5; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9' || value > 0xFFFFFFFFL / 10) return -1;
    value = value * 10 + (id[i] - '0');
  }
  return value <= 0xFFFFFFFFL ? value : -1;
}

void tagStartupWindow(const Connection& c, Window w) {
  const char* id = startupId();
  if (id == nullptr) return;
  setUtf8(c, w, c.atoms().netStartupId, id);
  // The launcher's time of the click that started us: without it a WM that prevents focus
  // stealing may keep the new window in the background.
  if (const long time = startupTimestamp(id); time >= 0)
    setCardinals(c, w, c.atoms().netWmUserTime, std::span(&time, 1));
}

void completeStartup(const Connection& c, Window w) {
  const char* id = startupId();
  if (id == nullptr) return;
  // The message goes in 20-byte pieces, the first typed _NET_STARTUP_INFO_BEGIN and the
  // rest _NET_STARTUP_INFO, ending with its terminating NUL.
  const std::string message = "remove: ID=" + quoted(id);
  const std::size_t total = message.size() + 1;
  for (std::size_t offset = 0; offset < total; offset += 20) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type =
        offset == 0 ? c.atoms().netStartupInfoBegin : c.atoms().netStartupInfo;
    event.xclient.format = 8;
    std::memcpy(event.xclient.data.b, message.c_str() + offset, std::min<std::size_t>(20, total - offset));
    XSendEvent(c.display(), c.root(), False, PropertyChangeMask, &event);
  }
  unsetenv("DESKTOP_STARTUP_ID");
}

}  // namespace tk::x11
