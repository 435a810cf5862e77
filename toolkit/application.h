// The application object: one per process. It holds the backend, the application title and
// icon, the forms, and runs the message loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "component.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/pixels.h"

namespace tk {

class TForm;
class TTimer;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  [[nodiscard]] const char* className() const override { return "TApplication"; }

  // --- the three calls of a program's main block ----------------------------------------
  void Initialize();
  // Creates a form owned by the application. The first form created is the main form; its
  // window is created at once, still hidden.
  template <class T>
  void CreateForm(T*& reference) {
    auto& form = add<T>();
    reference = &form;
    formCreated(form);
  }
  // Shows the main form as the launcher asked and runs the loop until the program ends.
  void Run();

  // --- state ----------------------------------------------------------------------------
  std::string Title;
  [[nodiscard]] TForm* mainForm() const { return mainForm_; }
  [[nodiscard]] bool terminated() const { return terminated_; }
  void Terminate() { terminated_ = true; }
  [[nodiscard]] int exitCode() const { return exitCode_; }
  [[nodiscard]] const std::optional<PixelImage>& icon() const { return icon_; }

  // Reports the error being handled (call from a catch block), as the loop does for an error
  // raised while a message is dispatched.
  void HandleException(TObject* sender);
  // Shows any error object in the start-up style box ("Application Error"); with no display
  // the text goes to standard error.
  void ShowStartupError(const std::exception& error);

  // --- platform -------------------------------------------------------------------------
  void setBackend(std::unique_ptr<Backend> backend);
  [[nodiscard]] bool hasBackend() const { return backend_ != nullptr; }
  Backend& backend();
  [[nodiscard]] WindowId applicationWindow() const { return appWindow_; }
  // One pass of the loop: every waiting message, then the paint. Returns after it.
  void ProcessMessages();
  // Destroys the forms and the application window; the backend stays.
  void destroyForms();
  // Back to the state before any form (and without a backend): for tests.
  void reset();

  void registerTimer(TimerId id, TTimer& timer);
  void unregisterTimer(TimerId id);
  void registerWindow(WindowId id, TForm& form);
  void unregisterWindow(WindowId id);

 private:
  void formCreated(TForm& form);
  void ensureApplicationWindow();
  template <class Handling>
  void handled(TObject* sender, Handling&& handling);
  void dispatch(const Event& event);
  void paintAll();
  // While a box is up: paints what is invalid, reporting nothing.
  void paintUnderBox();
  [[nodiscard]] bool needsPaint() const;
  void showBox(const std::string& title, const std::string& text, WindowId owner);

  std::unique_ptr<Backend> backend_;
  TForm* mainForm_ = nullptr;
  WindowId appWindow_ = 0;
  bool terminated_ = false;
  int exitCode_ = 0;
  std::optional<PixelImage> icon_;
  std::map<TimerId, TTimer*> timers_;
  std::map<WindowId, TForm*> windows_;
};

// The one application object; it exists before the program's own code runs.
extern TApplication* const Application;

// Runs a program's main block: connects to the platform, runs the block, and turns an error
// that escapes it into the start-up box and exit code 1.
int RunProgram(const std::function<void()>& mainBlock, const PlatformOptions& options = {});

// The application title made from an executable's path: the file name without directory,
// cut at its first ".", everything after the first character in lower case.
std::string applicationTitle(const std::string& executablePath);

}  // namespace tk
