#pragma once
// What ends the program from outside: SIGTERM and SIGHUP, and a connection
// to the X display that breaks (its server ends, or another client closes
// the kiosk's connection, as xkill does). Either runs the program's ending
// once, so that the time left is saved and a fresh copy takes over.

#include <signal.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kiosk {

// SIGTERM and SIGHUP.
sigset_t end_signals();

// Holds the end signals back until an EndWatch takes them: the first thing
// the program does, so that none is lost or ends it with the default action
// while the application is built. Threads started later inherit the mask,
// and so does a fresh copy of the program across its start.
void block_end_signals();

class EndWatch {
 public:
  enum class Cause { signal, display_lost };

  // `end` runs at most once, on the main thread. For a signal it runs from
  // the event loop. For a broken display it runs inside Qt or Xlib, just
  // before they would end the program, and must not touch the display; when
  // it returns, the program ends with a failure status. Releases the end
  // signals held back by block_end_signals().
  explicit EndWatch(std::function<void(Cause)> end);
  ~EndWatch();
  EndWatch(const EndWatch&) = delete;
  EndWatch& operator=(const EndWatch&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kiosk
