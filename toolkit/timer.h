// The timer component: OnTimer every Interval milliseconds while enabled.
//
// It asks the system for a periodic timer as soon as it is enabled with both an interval
// and a handler, and raises EOutOfResources when the system refuses.
#pragma once

#include "component.h"
#include "events.h"
#include "toolkit/seam/backend.h"

namespace tk {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner) : TComponent(owner) {}
  ~TTimer() override;

  [[nodiscard]] const char* className() const override { return "TTimer"; }
  bool readProperty(const StoredProperty& property) override;

  [[nodiscard]] unsigned interval() const { return interval_; }
  void setInterval(unsigned ms);
  [[nodiscard]] bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  [[nodiscard]] const TNotifyEvent& onTimer() const { return onTimer_; }
  void setOnTimer(TNotifyEvent handler);

  [[nodiscard]] bool running() const { return id_ != 0; }
  // One tick, from the loop, which reports an error in the handler like any other.
  void tick();

 private:
  void update();
  void release();

  unsigned interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  TimerId id_ = 0;
};

}  // namespace tk
