#pragma once
// Every real service of one running kiosk, bundled as the Platform that the
// windows use.

#include "platform/forms.h"
#include "platform/qt/diagnostics.h"
#include "platform/qt/dialler.h"
#include "platform/qt/event_loop.h"
#include "platform/qt/files.h"
#include "platform/qt/host.h"
#include "platform/qt/password_hashes.h"
#include "platform/qt/programs.h"
#include "platform/qt/serial.h"
#include "platform/qt/sound.h"
#include "platform/qt/system.h"
#include "platform/qt/x11.h"

namespace kiosk {

class RealPlatform {
 public:
  // Needs the QApplication to exist.
  RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform() { return platform_; }
  QtFormHost& host() { return host_; }
  // Connects the windows' events and timers to the forms built on this platform.
  void attach(Forms& forms);

 private:
  StderrDiagnostics diagnostics_;  // first: the services below report through it
  X11 x11_;                        // before the services that speak X: they use it to the end
  QtSystem system_;
  QtFiles files_;
  QtPrograms programs_;
  QtSerialPort serial_;
  QtDialler dialler_;
  QtSound sound_;
  CryptPasswordHashes hashes_;  // before the loop: the loop's worker may be hashing as it ends
  QtEventLoop loop_;
  QtFormHost host_;
  Platform platform_;
};

}  // namespace kiosk
