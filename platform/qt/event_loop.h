#pragma once
// The yield of the session cycle on the Qt event loop. It dispatches what is
// pending; when nothing is, it sleeps until an event comes, a window timer
// falls due or the wall clock's whole second changes, so it never spins.
// Slow work runs on one worker thread beside it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/forms.h"
#include "platform/services.h"

class QObject;

namespace kiosk {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  // Waits for the work that runs, if any; drops the one waiting.
  ~QtEventLoop() override;
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  // The registry whose window timers the loop runs; set before the first yield.
  void attach(Forms& forms) { forms_ = &forms; }
  void yield() override;
  void beside(SlowWork work) override;

 private:
  void work_beside();

  Forms* forms_ = nullptr;
  // Receives the hand-backs on the loop's thread; gone with the loop, so a
  // result that comes after it is dropped.
  std::unique_ptr<QObject> receiver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  SlowWork waiting_;
  bool ending_ = false;
  std::thread worker_;  // started by the first work
};

}  // namespace kiosk
