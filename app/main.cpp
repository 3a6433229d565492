// The kiosk's session timer: the real platform, every window, and the load of
// `pail`, whose load handler is the program's main loop and never returns.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/windows.h"
#include "platform/qt/end_watch.h"
#include "platform/qt/real_platform.h"
#include "platform/qt/x11.h"

namespace {

// SIGTERM and SIGHUP end the program as the end of the window system does:
// `pail` is unloaded (its unload handler saves the time left and starts a
// fresh copy), then the program ends. A broken display connection ends it
// the same way, but nothing may touch the dead display then: a failure to
// start the fresh copy goes to stderr only.
void end_from_outside(kiosk::RealPlatform& real, kiosk::Forms& forms,
                      kiosk::EndWatch::Cause cause) {
  if (cause == kiosk::EndWatch::Cause::signal) {
    real.host().run_handler([&forms] { forms["pail"].unload(); });
    real.host().end_program();
  }
  try {
    forms["pail"].unload();
  } catch (const std::exception& e) {
    kiosk::report_stop(nullptr, e.what());
  }
}

// Without an X display Qt aborts with a misleading message; the operator
// gets a plain one and a failure status instead. Qt does not exist yet:
// the check opens a connection of its own and closes it again.
bool have_x_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
  return kiosk::X11::display_exists();
}

}  // namespace

int main(int argc, char* argv[]) {
  kiosk::block_end_signals();
  if (!have_x_display()) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "The kiosk cannot start: no X display%s%s%s. It runs in a graphical session "
                 "(the kiosk desktop, see the README).\n",
                 name && *name ? " at \"" : " (DISPLAY is not set)", name && *name ? name : "",
                 name && *name ? "\"" : "");
    return EXIT_FAILURE;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  kiosk::RealPlatform real;
  kiosk::Forms forms(real.platform());
  real.attach(forms);
  kiosk::add_windows(forms);
  const kiosk::EndWatch end_watch(
      [&real, &forms](kiosk::EndWatch::Cause cause) { end_from_outside(real, forms, cause); });

  try {
    forms.dispatch([&forms] { forms["pail"].load(); });
  } catch (const std::exception& e) {
    kiosk::report_stop(&real.host(), e.what());
    real.host().end_program();
  }
  return 0;
}
