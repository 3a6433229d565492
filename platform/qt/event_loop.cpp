#include "platform/qt/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

namespace kiosk {

namespace {

// Milliseconds until just after the wall clock's next whole second.
int64_t ms_to_next_second() {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  return 1000 - now % 1000 + 1;
}

}  // namespace

QtEventLoop::QtEventLoop() : receiver_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    waiting_ = nullptr;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void QtEventLoop::beside(SlowWork work) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(work);  // an older one still waiting is dropped
    if (!worker_.joinable()) worker_ = std::thread([this] { work_beside(); });
  }
  wake_.notify_one();
}

// The worker: takes the newest waiting work, runs it and posts its result to
// the loop's thread, where the next yield runs it at the event boundary.
void QtEventLoop::work_beside() {
  for (;;) {
    SlowWork work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || waiting_; });
      if (ending_) return;
      work = std::exchange(waiting_, nullptr);
    }
    std::function<void()> result;
    try {
      result = work();
    } catch (...) {
      result = [failure = std::current_exception()] { std::rethrow_exception(failure); };
    }
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, result = std::move(result)] {
          if (forms_)
            forms_->dispatch(result);
          else
            result();
        },
        Qt::QueuedConnection);
  }
}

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
