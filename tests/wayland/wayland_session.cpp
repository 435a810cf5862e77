#include "wayland_session.h"

namespace wle2e {

std::string frameName(Frame f) { return f == Frame::Sway ? "SwayFrame" : "OwnFrame"; }

namespace {

wltest::SwayOptions swayOptions(const SessionOptions& o) {
  wltest::SwayOptions s;
  s.serverDecorations = o.frame == Frame::Sway;
  s.floating = o.floating;
  s.xwayland = o.x11;
  return s;
}

}  // namespace

Session::Session(const SessionOptions& options)
    : sway(swayOptions(options)), frame_(options.frame), x11_(options.x11) {
  if (options.scale != 1 && !sway.setScale(options.scale))
    throw std::runtime_error("sway refused the output scale");
  if (x11_) {
    if (!xtest::pollUntil([&] { return !sway.xDisplay().empty(); }))
      throw std::runtime_error("sway started no X server:\n" + sway.log());
    if (!sway.allowRootX()) throw std::runtime_error("xhost failed:\n" + sway.log());
  }
}

void Session::launch(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& executable) {
  if (x11_) {
    // nsenter enters and then runs the program in its own process: its pid is the program's.
    auto argv = sway.xCommand({executable});
    argv.insert(argv.end(), args.begin(), args.end());
    auto all = env;
    all.emplace_back("HOVER_BACKEND", "x11");
    program.emplace(xtest::Program::Options{
        argv.front(), {argv.begin() + 1, argv.end()}, sway.xDisplay(), all});
    return;
  }
  auto all = sway.clientEnv();
  all.emplace_back("HOVER_BACKEND", "wayland");
  all.insert(all.end(), env.begin(), env.end());
  program.emplace(xtest::Program::Options{executable, args, std::nullopt, all});
}

bool Session::start(const std::vector<std::string>& args, Point imageAt) {
  launch(args);
  const auto v = sway.waitView("title=Form1");
  if (!v) {
    ADD_FAILURE() << "no window Form1 in sway's tree; " << e2e::programReport(*program);
    return false;
  }
  const bool painted = waitImageAt(imageAt);
  if (!painted) {
    const auto o = e2e::pictureOrigin(clientSnapshot());
    ADD_FAILURE() << "the picture was not painted at client (" << imageAt.x << "," << imageAt.y
                  << ") but "
                  << (o ? "at (" + std::to_string(o->x) + "," + std::to_string(o->y) + ")"
                        : std::string("nowhere"))
                  << " of the client area " << client();
  }
  return painted;
}

bool Session::waitImageAt(Point at) {
  imageAt_ = at;
  // The window may still be moving to its place when it first shows in the tree: each
  // look asks sway anew.
  return xtest::pollUntil([&] {
    client();
    const int c = e2e::kDiscCentre;
    if (clientPixel(at.x + c, at.y + c) != e2e::kRed) return false;
    const auto o = e2e::pictureOrigin(clientSnapshot());
    return o && o->x == at.x && o->y == at.y;
  });
}

std::optional<wltest::View> Session::view(const std::string& title) {
  return sway.view("title=" + title);
}

Rect Session::client(const wltest::View& v) const {
  if (frame_ == Frame::Sway) return v.content;
  const int b = kOwnBorder * scale(), t = kOwnTitle * scale();
  return {v.content.x + b, v.content.y + t, v.content.width - 2 * b, v.content.height - t - b};
}

Rect Session::client() {
  if (const auto v = view()) client_ = client(*v);
  return client_.value_or(Rect{});
}

xtest::Snapshot Session::clientSnapshot() {
  const Rect c = client();
  const auto s = sway.grab(c);
  // In client coordinates, as pictureOrigin and the checks read them.
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) pixels.push_back(s.at(c.x + x, c.y + y));
  }
  return xtest::Snapshot({0, 0, c.width, c.height}, std::move(pixels));
}

Rgb Session::clientPixel(int x, int y) {
  const Rect c = client_.value_or(Rect{});
  return sway.grab({c.x + x, c.y + y, 1, 1}).at(c.x + x, c.y + y);
}

Shown Session::shown() {
  // The centre row 50 and 40 pixels left of the disc's centre (pictures are drawn at their
  // own size in buffer pixels), read in one go: left of wherever the pointer, whose cursor
  // is in the picture, points at the disc from.
  const Rect c = client_.value_or(Rect{});
  const int y = c.y + imageAt_.y + e2e::kDiscCentre;
  const int x50 = c.x + imageAt_.x + e2e::kDiscCentre - 50;
  const auto row = sway.grab({x50, y, 11, 1});
  return e2e::shownBy(row.at(x50 + 10, y), row.at(x50, y));
}

bool Session::waitShown(Shown s) {
  return xtest::pollUntil([&] { return shown() == s; });
}

void Session::moveInClient(int x, int y) {
  const Rect c = client_.value_or(Rect{});
  sway.pointer().moveTo(c.x + x, c.y + y);
}

bool Session::resizeClient(int width, int height) {
  // sway's resize command sizes the window with sway's frame, or the surface with the
  // program's own frame in it: either way the frame is what the window has beyond its
  // client area.
  const auto v = view();
  if (!v) return false;
  const Rect c = client(*v);
  const int frameWidth = v->outer.width - c.width, frameHeight = v->outer.height - c.height;
  if (!sway.command("[title=Form1] resize set width " + std::to_string(width + frameWidth) +
                    " px height " + std::to_string(height + frameHeight) + " px"))
    return false;
  return xtest::pollUntil([&] {
    const Rect now = client();
    return now.width == width && now.height == height;
  });
}

void Session::shot(const std::string& label) {
  if (const auto path = e2e::shotPath(label)) sway.screenshot(*path);
}

void expectOnlyDiscOverFace(const xtest::Snapshot& client, Point imageAt) {
  const auto& a = client.area();
  int strayFace = 0, disc = 0, other = 0;
  std::string firstStray;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const Rgb c = client.at(a.x + x, a.y + y);
      const bool inImage = x >= imageAt.x && x < imageAt.x + e2e::kControlSize &&
                           y >= imageAt.y && y < imageAt.y + e2e::kControlSize;
      if (!inImage) {
        if (c != e2e::kFace && strayFace++ == 0) {
          firstStray = xtest::rgbText(c) + " at (" + std::to_string(x) + "," +
                       std::to_string(y) + ")";
        }
      } else if (c != e2e::kFace) {
        ((c & 0xffffu) == 0 && c != 0 ? disc : other)++;
      }
    }
  }
  EXPECT_EQ(strayFace, 0) << "pixels outside Image1 that are not the button face, the first "
                          << firstStray << " of " << a.width << "x" << a.height;
  EXPECT_EQ(other, 0) << "pixels in Image1 that are neither background nor pure red";
  EXPECT_EQ(disc, e2e::kDiscPixels);
}

}  // namespace wle2e
