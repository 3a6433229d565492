#pragma once
// What the three full-screen sign-on windows share: the nebula on a dark-red
// back colour over the whole screen, and the small icon that opens the
// operator's password window.

#include "platform/forms.h"

namespace kiosk {

Font comic_sans(float points);

// full_screen() with the nebula on dark red and Comic Sans as the form's font;
// it takes the keyboard focus whoever has it.
FormDesign sign_on_screen(FormDesign d);

// The 32 x 32 icon in its black box near the bottom-right corner; `c` gives
// its name, tab index and click handler.
ControlDesign password_icon(ControlDesign c);

}  // namespace kiosk
