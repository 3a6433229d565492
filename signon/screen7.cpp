/*
 * Builds the dialling screen and runs the connect attempt from its load. The load reads the
 * connection name from dun.txt, and connection_test sets dun_window by looking for that
 * connection's status window. From there the load either hands straight over to screen8 or shows
 * itself, starts the dialler and arms Timer2. Timer1 repeats the test every second until it
 * succeeds. Timer2 counts minutes and, at five, returns to screen1. dun_name links the load, the
 * test and the dial command.
 */
#include "signon/screen7.h"

#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "signon/full_screen.h"

namespace kiosk {

// Label2 starts empty and gets a caption only in the already-connected branch of the load.
FormDesign Screen7::design() {
  return sign_on_screen(
      {.controls = {
           {.name = "Label1",
            .kind = ControlKind::label,
            .left = 120,
            .top = 4680,
            .width = 9510,
            .height = 1095,
            .caption = "Please wait, we are connecting you now.",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(26.25f),
            .word_wrap = true,
            .tab_index = 0},
           {.name = "Label2",
            .kind = ControlKind::label,
            .left = 2520,
            .top = 480,
            .width = 6735,
            .height = 1575,
            .caption = "",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = comic_sans(27.75f),
            .word_wrap = true,
            .tab_index = 1},
           password_icon(
               {.name = "Picture3", .tab_index = 2, .on_click = [this] { Picture3_Click(); }}),
           {.name = "Timer1",
            .kind = ControlKind::timer,
            .interval_ms = 1000,
            .on_timer = [this] { Timer1_Timer(); }},
           {.name = "Timer2",
            .kind = ControlKind::timer,
            .interval_ms = 60000,
            .on_timer = [this] { Timer2_Timer(); }},
       }});
}

// The connection is up while a top-level window has this title.
void Screen7::connection_test() {
  // With a name containing only what dun.txt held, an empty name makes the search title "Connected
  // To ".
  dun_window = platform().dialler.find_window("Connected To " + dun_name) ? 1 : 0;
}

// "rundll rnaui.dll,RnaDial <name>": the dialler from the search path, the
// name as one argument whatever it holds, no shell.
void Screen7::start_dial_command() {
  platform().programs.start("rundll", std::vector<std::string>{"rnaui.dll,RnaDial", dun_name},
                            WindowStyle::minimized_focus);
}

// Every step is skipped when it fails.
void Screen7::form_load() {
  // Clearing the count makes the five minutes run from this load. Timer2 stays off until the dial
  // branch enables it.
  wait_minutes = 0;
  skip_on_failure([&] { forms()["jeopardy"].unload(); });
  skip_on_failure([&] { control("Timer2").set_enabled(false); });
  skip_on_failure([&] { control("Timer1").set_enabled(true); });
  // dun stays empty when the read fails. The next step then throws and is skipped, and dun_name
  // keeps its earlier value.
  std::optional<ItemFile> dun;
  skip_on_failure([&] {
    dun.emplace(platform().files.read_whole(program_file(platform().system, "dun.txt")));
  });
  skip_on_failure([&] {
    if (!dun) throw PlatformError("dun.txt is not open");
    dun_name = dun->read_text();
  });
  skip_on_failure([&] { connection_test(); });
  // dun_window is not cleared at load, so if the test was skipped this branch follows the previous
  // test's result.
  if (dun_window != 0) {
    skip_on_failure([&] { control("Label1").set_caption("You're already Connected!"); });
    skip_on_failure([&] { control("Label2").set_caption("Please insert bills now"); });
    // Both timers stop, so neither the watch nor the give-up acts on the hidden window.
    skip_on_failure([&] { control("Timer1").set_enabled(false); });
    skip_on_failure([&] { control("Timer2").set_enabled(false); });
    skip_on_failure([&] { forms()["screen8"].load(); });
    skip_on_failure([&] { forms()["screen8"].show(); });
    skip_on_failure([&] { hide(); });
  } else {
    skip_on_failure([&] { show(); });
    skip_on_failure([&] { start_dial_command(); });
    skip_on_failure([&] { forms()["jeopardy"].load(); });
    skip_on_failure([&] { control("Timer2").set_enabled(true); });
  }
}

// The watch: hands over to the connected screen once the connection is up.
void Screen7::Timer1_Timer() {
  skip_on_failure([&] { connection_test(); });
  // Until the window appears, this returns every second while Timer2 keeps counting on its own.
  if (dun_window == 0) return;
  skip_on_failure([&] { control("Label1").set_caption("Connected"); });
  // Stopping Timer1 keeps the handover from running again on the next tick.
  skip_on_failure([&] { control("Timer1").set_enabled(false); });
  skip_on_failure([&] { forms()["screen8"].load(); });
  skip_on_failure([&] { forms()["screen8"].show(); });
  skip_on_failure([&] { hide(); });
}

// The give-up: back to the attract screen after five minutes. The dialler is
// left as it is.
void Screen7::Timer2_Timer() {
  // With a 60000 ms interval, the fifth tick comes five minutes after the load.
  ++wait_minutes;
  if (wait_minutes < 5) return;
  skip_on_failure([&] { control("Timer2").set_enabled(false); });
  skip_on_failure([&] { forms()["screen1"].load(); });
  skip_on_failure([&] { forms()["screen1"].show(); });
  skip_on_failure([&] { hide(); });
  // The unload runs form_unload, which also disables Timer1.
  skip_on_failure([&] { unload(); });
}

void Screen7::form_unload() { control("Timer1").set_enabled(false); }

void Screen7::Picture3_Click() { forms()["password"].show(); }

}  // namespace kiosk
