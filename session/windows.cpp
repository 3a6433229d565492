#include "session/windows.h"

#include "platform/placeholder.h"
#include "session/notices.h"
#include "session/pail.h"
#include "shutdown/password.h"

namespace kiosk {

void add_windows(Forms& forms) {
  forms.add<Pail>();
  forms.add<Warn>();
  forms.add<NoBills>();
  forms.add<TimesUp>();
  forms.add<NoGrace>();
  forms.add<Password>();
  // Windows of the sign-on screens, by name only until they are built.
  for (const char* name : {"screen1", "screen7", "screen8"}) forms.add<PlaceholderForm>(name);
}

}  // namespace kiosk
