/*
 * Registers each of the kiosk's window types in one Forms registry; main calls it once, after
 * attaching the real platform and before loading "pail".
 */
#include "app/windows.h"

#include "session/notices.h"
#include "session/pail.h"
#include "shutdown/password.h"
#include "signon/screen1.h"
#include "signon/screen7.h"
#include "signon/screen8.h"
#include "signon/sounds.h"

namespace kiosk {

void add_windows(Forms& forms) {
  forms.add<Pail>();
  forms.add<Warn>();
  forms.add<NoBills>();
  forms.add<TimesUp>();
  forms.add<NoGrace>();
  forms.add<Screen1>();
  forms.add<Screen7>();
  forms.add<Screen8>();
  add_sound_windows(forms);
  forms.add<Password>();
}

}  // namespace kiosk
