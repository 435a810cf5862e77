/*
 * Keeps at most one backend timer in step with the interval, the enabled flag and the handler. A
 * changed setting goes through update, which releases the old timer and creates another only when
 * all three allow it. id_ is 0 while none is held.
 */
#include "timer.h"

#include "application.h"
#include "reader.h"
#include "toolkit/seam/errors.h"

namespace tk {

TTimer::~TTimer() { release(); }

bool TTimer::readProperty(const StoredProperty& p) {
  if (p.name() == "Interval") setInterval(static_cast<unsigned>(p.asInt(0)));
  else if (p.name() == "Enabled") setEnabled(p.asBool());
  else if (p.name() == "OnTimer") setOnTimer(p.asNotifyEvent());
  else return TComponent::readProperty(p);
  return true;
}

void TTimer::setInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  update();
}

void TTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  update();
}

// Handlers are not compared, so even assigning the same one restarts a running interval.
void TTimer::setOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  update();
}

void TTimer::release() {
  if (id_ == 0) return;
  Application->unregisterTimer(id_);
  if (Application->hasBackend()) Application->backend().destroyTimer(id_);
  id_ = 0;
}

void TTimer::update() {
  release();
  if (!enabled_ || interval_ == 0 || !onTimer_) return;
  TimerId id = Application->backend().createTimer(interval_);
  // Thrown before id_ is set, so a later release finds nothing to destroy.
  if (id == 0) throw EOutOfResources("Not enough timers available");
  id_ = id;
  Application->registerTimer(id_, *this);
}

void TTimer::tick() {
  if (onTimer_) onTimer_(this);
}

}  // namespace tk
