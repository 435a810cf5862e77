// The events a backend has translated and the layer has not taken yet.
#pragma once

#include <deque>

#include "backend.h"

namespace tk {

class EventQueue {
 public:
  void push(const Event& event) {
    // A run of moves in one window is only worth its last position. A move over the window
    // and one over a window covering it (a right or middle drag) mean different things to
    // the form, so they never fold into each other.
    if (event.kind == Event::Kind::PointerMove && !events_.empty()) {
      Event& last = events_.back();
      if (last.kind == Event::Kind::PointerMove && last.window == event.window &&
          last.shift == event.shift && last.overWindow == event.overWindow) {
        last = event;
        return;
      }
    }
    events_.push_back(event);
  }

  bool pop(Event& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }

  [[nodiscard]] bool empty() const { return events_.empty(); }

  template <class Predicate>
  void eraseIf(Predicate predicate) {
    std::erase_if(events_, predicate);
  }

 private:
  std::deque<Event> events_;
};

}  // namespace tk
