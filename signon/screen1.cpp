/*
 * Builds the attract screen on the shared sign-on design and drives it with one 500 ms timer. Each
 * tick advances blink_step, and every tenth tick closes a blink cycle of 5 seconds and adds one to
 * idle_cycles. The sound windows are loaded and unloaded by the idle_cycles count, and at 290
 * cycles dolbran.exe is started. The button hands over to screen7, and the icon shows the password
 * window. Load and unload both clear the two counters, so each new load starts the blink and the
 * schedule from zero.
 */
#include "signon/screen1.h"

#include "platform/errors.h"
#include "signon/full_screen.h"

namespace kiosk {

// Labels without their own font, such as Label9, get no font setting here. Command1 and the icon
// are the only clickable controls.
FormDesign Screen1::design() {
  return sign_on_screen(
      {.controls = {
           {.name = "Label2",
            .kind = ControlKind::label,
            .left = 240,
            .top = 0,
            .width = 6015,
            .height = 1095,
            .caption = "Sign on to the Internet ",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(27.75f),
            .word_wrap = true,
            .tab_index = 0},
           {.name = "Label5",
            .kind = ControlKind::label,
            .left = 7080,
            .top = 8040,
            .width = 4215,
            .height = 615,
            .caption = "Interactive Games",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(24),
            .word_wrap = true,
            .tab_index = 1},
           {.name = "Label6",
            .kind = ControlKind::label,
            .left = 8640,
            .top = 7440,
            .width = 3255,
            .height = 615,
            .caption = "E-mail Friends",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(24),
            .word_wrap = true,
            .tab_index = 2},
           {.name = "Label9",
            .kind = ControlKind::label,
            .left = 9240,
            .top = 6840,
            .width = 2775,
            .height = 615,
            .caption = "Surf the Net",
            .fore_color = palette::kWhite,
            .transparent = true,
            .word_wrap = true,
            .tab_index = 3},
           {.name = "Label11",
            .kind = ControlKind::label,
            .left = 360,
            .top = 4320,
            .width = 4815,
            .height = 495,
            .caption = "So click here to get started",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(18),
            .word_wrap = true,
            .tab_index = 4},
           {.name = "Command1",
            .kind = ControlKind::button,
            .left = 480,
            .top = 4800,
            .width = 4335,
            .height = 975,
            .caption = "Click Here to Begin",
            .tab_index = 5,
            .on_click = [this] { Command1_Click(); }},
           password_icon(
               {.name = "Picture8", .tab_index = 6, .on_click = [this] { Picture8_Click(); }}),
           {.name = "Timer1",
            .kind = ControlKind::timer,
            .interval_ms = 500,
            .on_timer = [this] { Timer1_Timer(); }},
       }});
}

// Starting from zero means the first tick lights Label9 and the first sound waits a full 50
// seconds.
void Screen1::form_load() {
  blink_step = 0;
  idle_cycles = 0;
}

// The same reset covers a window object that is kept and loaded again later.
void Screen1::form_unload() {
  blink_step = 0;
  idle_cycles = 0;
}

// The blink, then the sound schedule. Every step is skipped when it fails.
void Screen1::Timer1_Timer() {
  // Each helper wraps one step in skip_on_failure, so a missing label or sound window never stops
  // the steps after it.
  auto colour = [&](const char* label, uint32_t c) {
    skip_on_failure([&] { control(label).set_fore_color(c); });
  };
  auto load = [&](const char* window) { skip_on_failure([&] { forms()[window].load(); }); };
  auto unload = [&](const char* window) { skip_on_failure([&] { forms()[window].unload(); }); };

  // Trace: ticks 1 to 3 pass the yellow along Label9, Label6 and Label5, each turning the previous
  // label white. Tick 4 leaves all three white. Ticks 5 to 9 flash Label11 between black and
  // white, and tick 10 ends it white and counts the cycle.
  ++blink_step;
  if (blink_step == 1) {
    colour("Label9", palette::kYellow);
    colour("Label5", palette::kWhite);
  }
  if (blink_step == 2) {
    colour("Label6", palette::kYellow);
    colour("Label9", palette::kWhite);
  }
  if (blink_step == 3) {
    colour("Label5", palette::kYellow);
    colour("Label6", palette::kWhite);
  }
  if (blink_step == 4) colour("Label5", palette::kWhite);
  if (blink_step == 5) colour("Label11", palette::kBlack);
  if (blink_step == 6) colour("Label11", palette::kWhite);
  if (blink_step == 7) colour("Label11", palette::kBlack);
  if (blink_step == 8) colour("Label11", palette::kWhite);
  if (blink_step == 9) colour("Label11", palette::kBlack);
  if (blink_step == 10) {
    colour("Label11", palette::kWhite);
    blink_step = 0;
    ++idle_cycles;
  }

  // The count only changes on tick 10, so each test here stays true for every tick of that cycle.
  // Times from the load: audio1 at 50 s, audio2 at 125 s, audio3 at 375 s and audio4 at 750 s.
  if (idle_cycles == 10) load("audio1");
  if (idle_cycles == 25) {
    unload("audio1");
    load("audio2");
  }
  if (idle_cycles == 75) {
    unload("audio2");
    load("audio3");
  }
  if (idle_cycles == 150) {
    unload("audio3");
    load("audio4");
  }
  // 290 cycles are 1450 seconds. The reset sends the sound schedule back to its start, while
  // blink_step carries on.
  if (idle_cycles >= 290) {
    unload("audio4");
    idle_cycles = 0;
    skip_on_failure([&] {
      platform().programs.start(program_file(platform().system, "dolbran.exe"), "REBOOT",
                                WindowStyle::hidden);
    });
  }
}

// The begin sequence: the dialling screen is up before the attract screen goes.
void Screen1::Command1_Click() {
  // Unlike the timer's steps, these are not wrapped in skip_on_failure, so a failing load or show
  // stops before screen1 is unloaded.
  forms()["screen7"].load();
  forms()["screen7"].show();
  forms()["screen1"].unload();
}

void Screen1::Picture8_Click() { forms()["password"].show(); }

}  // namespace kiosk
