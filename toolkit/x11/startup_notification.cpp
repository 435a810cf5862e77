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

void tagStartupWindow(const Connection& c, Window w) {
  if (const char* id = startupId()) setUtf8(c, w, c.atoms().netStartupId, id);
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
