#include "signon/screen8.h"

#include "platform/errors.h"
#include "signon/full_screen.h"

namespace kiosk {

FormDesign Screen8::design() {
  FormDesign d = full_screen_design();
  d.controls = {
      white_label("Label20", 1320, 120, 7095, 735, "Welcome to the Internet!", comic_sans(27.75f),
                  0),
      white_label("Label1", 2760, 840, 3855, 615, "You are connected", std::nullopt, 1),
      white_label("Label3", 960, 3840, 9975, 1095, "Please insert dollar bills now", comic_sans(36),
                  2),
      password_icon("Picture3", 3, [this] { Picture3_Click(); }),
      timer("Timer1", 30000, [this] { Timer1_Timer(); }),
  };
  return d;
}

// Every step is skipped when it fails.
void Screen8::form_load() {
  skip_on_failure([&] { control("Timer1").set_enabled(true); });
  skip_on_failure([&] { forms()["screen7"].hide(); });
  skip_on_failure([&] { show(); });
}

// Back to the attract screen. The unload of `screen7` still runs after this
// window is gone.
void Screen8::Timer1_Timer() {
  control("Timer1").set_enabled(false);
  forms()["screen1"].load();
  forms()["screen1"].show();
  forms()["screen8"].unload();
  forms()["screen7"].unload();
}

void Screen8::form_unload() { control("Timer1").set_enabled(false); }

void Screen8::Picture3_Click() { forms()["password"].show(); }

}  // namespace kiosk
