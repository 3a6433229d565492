#pragma once
// Every window of the kiosk, added to one registry.

#include "platform/forms.h"

namespace kiosk {

void add_windows(Forms& forms);

}  // namespace kiosk
