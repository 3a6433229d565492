/*
 * Builds the connected screen on the shared sign-on design. Its load enables the 30-second timer,
 * hides screen7 and shows itself, so screen7 stays loaded but hidden while screen8 is up. The
 * timer's one tick tears down both windows and brings screen1 back.
 */
#include "signon/screen8.h"

#include "platform/errors.h"
#include "signon/full_screen.h"

namespace kiosk {

FormDesign Screen8::design() {
  return sign_on_screen(
      {.controls = {
           {.name = "Label20",
            .kind = ControlKind::label,
            .left = 1320,
            .top = 120,
            .width = 7095,
            .height = 735,
            .caption = "Welcome to the Internet!",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(27.75f),
            .word_wrap = true,
            .tab_index = 0},
           {.name = "Label1",
            .kind = ControlKind::label,
            .left = 2760,
            .top = 840,
            .width = 3855,
            .height = 615,
            .caption = "You are connected",
            .fore_color = palette::kWhite,
            .transparent = true,
            .word_wrap = true,
            .tab_index = 1},
           {.name = "Label3",
            .kind = ControlKind::label,
            .left = 960,
            .top = 3840,
            .width = 9975,
            .height = 1095,
            .caption = "Please insert dollar bills now",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(36),
            .word_wrap = true,
            .tab_index = 2},
           password_icon(
               {.name = "Picture3", .tab_index = 3, .on_click = [this] { Picture3_Click(); }}),
           {.name = "Timer1",
            .kind = ControlKind::timer,
            .interval_ms = 30000,
            .on_timer = [this] { Timer1_Timer(); }},
       }});
}

// Every step is skipped when it fails.
void Screen8::form_load() {
  // The timer is enabled at each load, so the 30 seconds count from this load.
  skip_on_failure([&] { control("Timer1").set_enabled(true); });
  skip_on_failure([&] { forms()["screen7"].hide(); });
  skip_on_failure([&] { show(); });
}

// Back to the attract screen. The unload of `screen7` still runs after this
// window is gone.
void Screen8::Timer1_Timer() {
  // Disabling first stops a second tick during the teardown. None of these steps is wrapped in
  // skip_on_failure, so a failure stops every step after it.
  control("Timer1").set_enabled(false);
  forms()["screen1"].load();
  forms()["screen1"].show();
  forms()["screen8"].unload();
  forms()["screen7"].unload();
}

// This also disables the timer when something other than the timer's own handover unloads the
// window.
void Screen8::form_unload() { control("Timer1").set_enabled(false); }

void Screen8::Picture3_Click() { forms()["password"].show(); }

}  // namespace kiosk
