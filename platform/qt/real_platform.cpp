#include "platform/qt/real_platform.h"

#include "platform/qt/drive_c.h"

namespace kiosk {

RealPlatform::RealPlatform()
    : programs_(diagnostics_, x11_),
      serial_(diagnostics_, system_.program_dir()),
      dialler_(x11_),
      sound_(drive_c_dir(system_)),
      host_(x11_),
      platform_{system_, files_, programs_, serial_,      dialler_,
                sound_,  loop_,  host_,     diagnostics_, hashes_} {}

void RealPlatform::attach(Forms& forms) {
  host_.attach(forms);
  loop_.attach(forms);
}

}  // namespace kiosk
