#include "application.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "bmp.h"
#include "form.h"
#include "resources.h"
#include "timer.h"
#include "toolkit/seam/errors.h"
#include "toolkit/seam/os.h"

namespace tk {

namespace {

TApplication& theApplication() {
  static TApplication app;
  return app;
}

}  // namespace

TApplication* const Application = &theApplication();

std::string applicationTitle(const std::string& executablePath) {
  auto slash = executablePath.rfind('/');
  std::string title = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
  if (auto dot = title.find('.'); dot != std::string::npos) title.resize(dot);
  for (std::size_t i = 1; i < title.size(); ++i)
    title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
  return title;
}

TApplication::TApplication() : TComponent(nullptr), Title(applicationTitle(executablePath())) {}

TApplication::~TApplication() { destroyForms(); }

void TApplication::Initialize() {}

void TApplication::setBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }

Backend& TApplication::backend() {
  if (!backend_) throw EWindowSystemError("No window system is connected");
  return *backend_;
}

void TApplication::ensureApplicationWindow() {
  if (appWindow_ != 0) return;
  if (!icon_) {
    if (auto data = findResource("MAINICON")) icon_ = readBmp(*data);
  }
  appWindow_ = backend().createApplicationWindow(Title, icon_ ? &*icon_ : nullptr);
}

void TApplication::formCreated(TForm& form) {
  if (mainForm_ != nullptr) return;
  mainForm_ = &form;
  ensureApplicationWindow();
  form.createWindow();
}

void TApplication::registerTimer(TimerId id, TTimer& timer) { timers_[id] = &timer; }
void TApplication::unregisterTimer(TimerId id) { timers_.erase(id); }
void TApplication::registerWindow(WindowId id, TForm& form) { windows_[id] = &form; }
void TApplication::unregisterWindow(WindowId id) { windows_.erase(id); }

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->show(backend().startupShowState());
  while (!terminated_) {
    // With something to paint, look whether a message waits first and paint when none
    // does; with nothing to paint, sleep until the next message straight away.
    Event event;
    if (!backend_->nextEvent(event, !needsPaint())) {
      paintAll();
      continue;
    }
    dispatch(event);
  }
  destroyForms();
}

void TApplication::ProcessMessages() {
  Event event;
  while (!terminated_ && backend().nextEvent(event, false)) dispatch(event);
  paintAll();
}

// The loop's one funnel: an error that leaves a message's handling or a paint is reported
// here, and the loop goes on.
template <class Handling>
void TApplication::handled(TObject* sender, Handling&& handling) {
  try {
    handling();
  } catch (...) {
    HandleException(sender);
  }
}

void TApplication::dispatch(const Event& event) {
  handled(this, [&] {
    switch (event.kind) {
      case Event::Kind::Timer: {
        auto it = timers_.find(event.timer);
        if (it != timers_.end()) it->second->tick();
        return;
      }
      case Event::Kind::Quit:
        exitCode_ = event.code;
        Terminate();
        return;
      default: {
        auto it = windows_.find(event.window);
        if (it != windows_.end()) it->second->handleEvent(event);
        return;
      }
    }
  });
}

bool TApplication::needsPaint() const {
  for (const auto& [id, form] : windows_)
    if (!form->invalidArea().empty()) return true;
  return false;
}

void TApplication::paintAll() {
  // A paint is handled like any message.
  for (auto& [id, form] : windows_) handled(form, [form = form] { form->paintPending(); });
}

void TApplication::showBox(const std::string& title, const std::string& text, WindowId owner) {
  BoxRequest box{boxTitle(title), text, BoxIcon::Error, owner};
  // The box is modal to the program's windows, not to their painting: what was due when the
  // error came (an area uncovered just before a tick failed) and whatever uncovers or
  // resizes them while the box is up is painted at once.
  paintUnderBox();
  backend().showMessageBox(box, [this](const Event& e) {
    auto it = windows_.find(e.window);
    if (it == windows_.end()) return;
    try {
      it->second->handleEvent(e);
    } catch (...) {
      // A refused pixel store for the new size: the form knows its size and wants all of
      // it painted, which the paint tries again.
    }
    paintUnderBox();
  });
}

void TApplication::paintUnderBox() {
  for (auto& [id, form] : windows_) {
    try {
      form->paintPending();
    } catch (...) {
      // Nothing is reported over a box that reports already; the area stays invalid and
      // the next paint tries again.
    }
  }
}

void TApplication::HandleException(TObject* sender) {
  (void)sender;
  for (auto& [id, form] : windows_) form->cancelCapture();
  const WindowId owner = mainForm_ != nullptr ? mainForm_->handle() : 0;
  try {
    throw;
  } catch (const EAbort&) {
    // The silent kind: unwinding was the whole point.
  } catch (const Exception& e) {
    showBox(Title, handlerBoxText(e.message()), owner);
  } catch (const std::bad_alloc&) {
    // The runtime's refusal of memory is the platform's out-of-memory error.
    showBox(Title, handlerBoxText("Out of memory"), owner);
  } catch (const std::exception& e) {
    showBox(kStartupBoxTitle, startupBoxText(e), 0);
  } catch (...) {
    showBox(kStartupBoxTitle, startupBoxText(std::runtime_error("Unknown error")), 0);
  }
}

void TApplication::ShowStartupError(const std::exception& error) {
  const std::string text = startupBoxText(error);
  // Standard error keeps a record even when the box can be shown.
  std::string line = text;
  for (auto at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
    line.erase(at, 1);
  std::fprintf(stderr, "%s: %s", Title.c_str(), line.c_str());
  if (!backend_) return;
  try {
    showBox(kStartupBoxTitle, text, 0);
  } catch (...) {
    // The window system failed too; the text is on standard error already.
  }
}

void TApplication::destroyForms() {
  destroyComponents();
  mainForm_ = nullptr;
  if (appWindow_ != 0 && backend_) backend_->destroyWindow(appWindow_);
  appWindow_ = 0;
}

void TApplication::reset() {
  destroyForms();
  backend_.reset();
  terminated_ = false;
  exitCode_ = 0;
}

}  // namespace tk
