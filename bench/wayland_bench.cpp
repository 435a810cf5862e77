// The Wayland measurement: start-up to the first frame and peak memory, the program on its
// Wayland backend against the Wayland floor (wayland_floor.c) and the true floor (the same
// program that also measures the text height first), all under one headless sway.
//
// The first frame is the moment sway maps the window, which it does when the first buffer
// is committed, and tells at once on its IPC socket as a "new" window event; the time is
// taken from just before the spawn. Peak memory is VmHWM from /proc at that moment and a
// second later, with the resident memory then. The three programs take turns, after one
// warm-up start each.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "font_set.h"
#include "wltest.h"

namespace {

using Clock = std::chrono::steady_clock;

// sway's IPC (the i3 one): "i3-ipc", a 32-bit length and type, then the JSON payload.
class SwayEvents {
 public:
  explicit SwayEvents(const std::filesystem::path& runtime) {
    std::filesystem::path path;
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
      if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) path = entry.path();
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (path.empty() || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach sway's IPC socket in " + runtime.string());
    }
    send(2, R"(["window"])");  // SUBSCRIBE
    if (read().find("true") == std::string::npos) throw std::runtime_error("sway refused");
  }
  ~SwayEvents() { close(fd_); }
  SwayEvents(const SwayEvents&) = delete;
  SwayEvents& operator=(const SwayEvents&) = delete;

  // Waits for a "new" window of the given process; its arrival time.
  std::optional<Clock::time_point> awaitNewWindow(pid_t pid) {
    const std::string wanted = "\"pid\": " + std::to_string(pid) + ",";
    for (;;) {
      const std::string event = read();
      if (event.empty()) return std::nullopt;
      const auto now = Clock::now();
      if (event.find("\"change\": \"new\"") != std::string::npos &&
          event.find(wanted) != std::string::npos) {
        return now;
      }
    }
  }

 private:
  void send(std::uint32_t type, const std::string& payload) {
    std::string message = "i3-ipc";
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    if (write(fd_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
      throw std::runtime_error("cannot write to sway's IPC socket");
    }
  }
  bool readAll(char* to, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::read(fd_, to, n);
      if (got <= 0) return false;
      to += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::string read() {
    char header[14];
    if (!readAll(header, sizeof header)) return {};
    std::uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::string payload(length, '\0');
    if (!readAll(payload.data(), length)) return {};
    return payload;
  }
  int fd_ = -1;
};

long vmHwmKiB(pid_t pid) { return xtest::procStatus(pid, "VmHWM").value_or(-1); }
long vmRssKiB(pid_t pid) { return xtest::procStatus(pid, "VmRSS").value_or(-1); }

struct Sample {
  double startupMs = 0;
  long hwmAtFrame = 0;
  long hwmLater = 0;
  long rssLater = 0;
};

std::optional<Sample> runOnce(wltest::Sway& sway, SwayEvents& events, const std::string& path) {
  xtest::ProcessOptions options;
  options.argv = {path};
  options.setEnv = sway.clientEnv();
  options.setEnv.emplace_back("HOVER_BACKEND", "wayland");
  options.unsetEnv = {"DISPLAY"};
  const auto start = Clock::now();
  xtest::Process process(options);
  const auto mapped = events.awaitNewWindow(process.pid());
  if (!mapped) return std::nullopt;
  Sample s;
  s.hwmAtFrame = vmHwmKiB(process.pid());
  s.startupMs = std::chrono::duration<double, std::milli>(*mapped - start).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  s.hwmLater = vmHwmKiB(process.pid());
  s.rssLater = vmRssKiB(process.pid());
  if (!sway.kill("pid=" + std::to_string(process.pid()))) return std::nullopt;
  const auto code = process.waitExit(std::chrono::seconds(5));
  if (!code || *code != 0) {
    std::cerr << path << " exited with " << (code ? std::to_string(*code) : "nothing") << "\n";
    return std::nullopt;
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  std::string floorProgram;
  std::string trueFloorProgram;
  int runs = 10;
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--floor" && i + 1 < argc) floorProgram = argv[++i];
    else if (a == "--true-floor" && i + 1 < argc) trueFloorProgram = argv[++i];
    else if (a == "--smoke") runs = 3, smoke = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (program.empty() || floorProgram.empty() || trueFloorProgram.empty()) {
    std::cerr << "usage: hover_wayland_bench --program HOVER --floor FLOOR --true-floor TRUE"
                 " [--runs N | --smoke]\n";
    return 2;
  }
  try {
    wltest::Sway sway;
    SwayEvents events(sway.runtimeDir());
    struct Column {
      std::string path;
      std::vector<double> startup, hwmFrame, hwmLater, rssLater;
    } columns[3] = {{program, {}, {}, {}, {}}, {floorProgram, {}, {}, {}, {}},
                    {trueFloorProgram, {}, {}, {}, {}}};
    for (int run = -1; run < runs; ++run) {
      for (Column& c : columns) {
        const auto s = runOnce(sway, events, c.path);
        if (!s) {
          std::cerr << "no first frame from " << c.path << "\n";
          return 1;
        }
        if (run < 0) continue;  // the warm-up: page cache, sway's first client of the kind
        c.startup.push_back(s->startupMs);
        c.hwmFrame.push_back(static_cast<double>(s->hwmAtFrame));
        c.hwmLater.push_back(static_cast<double>(s->hwmLater));
        c.rssLater.push_back(static_cast<double>(s->rssLater));
      }
    }
    // One figure of each column; the targets are held against the true floor, which does
    // what the program cannot leave out (measuring the text height for the layout).
    struct Row {
      const char* name;
      double (*figure)(const Column&);
      double target;
    };
    const Row rows[] = {
        {"start-up min (ms)",
         [](const Column& c) { return *std::min_element(c.startup.begin(), c.startup.end()); }, 0},
        {"start-up median (ms)", [](const Column& c) { return median(c.startup); }, 1.3},
        {"VmHWM at first frame (KiB)", [](const Column& c) { return median(c.hwmFrame); }, 1.5},
        {"VmHWM after 1 s (KiB)", [](const Column& c) { return median(c.hwmLater); }, 1.5},
        {"VmRSS after 1 s (KiB)", [](const Column& c) { return median(c.rssLater); }, 1.3},
    };
    std::printf("Wayland, sway 1.7 headless, %d starts each\n", runs);
    std::printf("%-30s %10s %10s %10s %7s %7s  %s\n", "", "program", "floor", "true fl.",
                "/floor", "/true", "target (true)");
    std::string json = "{\"wayland\":{";
    bool first = true;
    for (const Row& r : rows) {
      const double p = r.figure(columns[0]);
      const double f = r.figure(columns[1]);
      const double t = r.figure(columns[2]);
      const double toFloor = f > 0 ? p / f : 0;
      const double toTrue = t > 0 ? p / t : 0;
      std::string verdict;
      if (r.target > 0) {
        char v[32];
        // A smoke run's few starts stand for nothing.
        std::snprintf(v, sizeof v, "<=%.1f %s", r.target,
                      smoke                                         ? "-"
                      : std::round(toTrue * 100) / 100 <= r.target ? "met"  // as printed
                                                                    : "MISSED");
        verdict = v;
      }
      std::printf("%-30s %10.2f %10.2f %10.2f %7.2f %7.2f  %s\n", r.name, p, f, t, toFloor,
                  toTrue, verdict.c_str());
      char item[200];
      std::snprintf(item, sizeof item, "%s\"%s\":[%.3f,%.3f,%.3f]", first ? "" : ",", r.name, p,
                    f, t);
      json += item;
      first = false;
    }
    const bench::FontSet fonts = bench::fontSet();
    if (smoke) std::printf("smoke run: the figures are not judged against the targets\n");
    std::printf("%s\n", bench::describe(fonts).c_str());
    std::printf("%s},\"font_faces\":%ld,\"largest_font_cache_bytes\":%ju}\n", json.c_str(),
                fonts.faces, fonts.largestCacheBytes);
  } catch (const std::exception& e) {
    std::cerr << "hover_wayland_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
