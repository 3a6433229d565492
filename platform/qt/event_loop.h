#pragma once
// The yield of the session cycle on the Qt event loop. It dispatches what is
// pending; when nothing is, it sleeps until an event comes, a window timer
// falls due or the wall clock's whole second changes, so it never spins.

#include "platform/forms.h"
#include "platform/services.h"

namespace kiosk {

class QtEventLoop : public EventLoop {
 public:
  // The registry whose window timers the loop runs; set before the first yield.
  void attach(Forms& forms) { forms_ = &forms; }
  void yield() override;

 private:
  Forms* forms_ = nullptr;
};

}  // namespace kiosk
