#include "platform/qt/real_platform.h"

namespace kiosk {

RealPlatform::RealPlatform()
    : programs_(diagnostics_),
      serial_(diagnostics_, system_.program_dir()),
      platform_{system_, files_, programs_, serial_, dialler_, sound_, loop_, host_, diagnostics_} {
}

void RealPlatform::attach(Forms& forms) {
  host_.attach(forms);
  loop_.attach(forms);
}

}  // namespace kiosk
