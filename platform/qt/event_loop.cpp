#include "platform/qt/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace kiosk {

namespace {

// Milliseconds until just after the wall clock's next whole second.
int64_t ms_to_next_second() {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  return 1000 - now % 1000 + 1;
}

}  // namespace

void QtEventLoop::yield() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher && !dispatcher->processEvents(QEventLoop::AllEvents)) {
    int64_t wait = ms_to_next_second();
    if (forms_) {
      if (const auto due = forms_->next_timer_due())
        wait = std::min(wait, *due - forms_->platform().system.monotonic_ms());
    }
    if (wait > 0) {
      // Nothing was pending: sleep in the dispatcher until an event comes or
      // this timer wakes it.
      QTimer wake;
      wake.setSingleShot(true);
      wake.setTimerType(Qt::PreciseTimer);
      wake.start(static_cast<int>(wait));
      dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  if (forms_) forms_->fire_due_timers();
}

}  // namespace kiosk
