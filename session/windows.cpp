#include "session/windows.h"

#include "platform/placeholder.h"
#include "session/notices.h"
#include "session/pail.h"

namespace kiosk {

void add_windows(Forms& forms) {
  forms.add<Pail>();
  forms.add<Warn>();
  forms.add<NoBills>();
  forms.add<TimesUp>();
  forms.add<NoGrace>();
  // Windows of the sign-on screens and the operator's shutdown, by name only
  // until they are built.
  for (const char* name : {"screen1", "screen7", "screen8", "password"})
    forms.add<PlaceholderForm>(name);
}

}  // namespace kiosk
