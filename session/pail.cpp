#include "session/pail.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "session/write_step.h"

namespace kiosk {

Pail::Pail(Forms& forms)
    : Form(forms, "pail"),
      saved_time_(forms.platform().system, forms.platform().files, forms.platform().diagnostics),
      session_log_(forms.platform().system, forms.platform().files, forms.platform().diagnostics) {}

FormDesign Pail::design() {
  const Font big{"MS Sans Serif", 13.5f, false};
  const Font big_bold{"MS Sans Serif", 13.5f, true};
  return FormDesign{.caption = "Time Left",
                    .border = BorderStyle::fixed_single,
                    .close_box = false,
                    .show_in_taskbar = true,
                    .client_left = 60,
                    .client_top = 6615,
                    .client_width = 1965,
                    .client_height = 525,
                    .back_color = palette::kBlue,
                    .icon = "fuel_pump.svg",
                    .controls = {
                        {.name = "Picture1",
                         .kind = ControlKind::picture_box,
                         .left = 0,
                         .top = 0,
                         .width = 615,
                         .height = 855,
                         .back_color = palette::kBlue,
                         .picture = "stopwatch.svg",
                         .tab_index = 0,
                         .on_click = [this] { Picture1_Click(); }},
                        {.name = "time_left",
                         .kind = ControlKind::label,
                         .left = 720,
                         .top = 0,
                         .width = 1215,
                         .height = 375,
                         .caption = "00:00:00",
                         .fore_color = palette::kRed,
                         .transparent = true,
                         .font = big_bold,
                         .tab_index = 1},
                        {.name = "dollars",
                         .kind = ControlKind::label,
                         .left = 1080,
                         .top = 1320,
                         .width = 150,
                         .height = 360,
                         .caption = "0",
                         .fore_color = palette::kGreen,
                         .transparent = true,
                         .font = big,
                         .auto_size = true,
                         .tab_index = 2},
                        {.name = "Label2",
                         .kind = ControlKind::label,
                         .left = 840,
                         .top = 1320,
                         .width = 255,
                         .height = 375,
                         .caption = "$",
                         .fore_color = palette::kGreen,
                         .transparent = true,
                         .font = big_bold,
                         .tab_index = 3},
                        {.name = "Command1",
                         .kind = ControlKind::button,
                         .left = 120,
                         .top = 1440,
                         .width = 495,
                         .height = 255,
                         .caption = "Hide",
                         .font = Font{"MS Serif", 8.25f, false},
                         .tab_index = 4,
                         .on_click = [this] { Command1_Click(); }},
                    }};
}

std::string Pail::program_file(const std::string& name) {
  return kiosk::program_file(platform().system, name);
}

// The program's main loop: never returns.
void Pail::form_load() {
  platform().serial.set_on_comm([this] { forms().dispatch([this] { ba_port_OnComm(); }); });
  skip_on_failure([&] { check_single_instance(); });
  session_log_.end_torn_log_line();
  start_helpers();
  for (;;) run_cycle_turn();
}

void Pail::run_cycle_turn() {
  skip_on_failure([&] { control("dollars").set_caption("0"); });
  skip_on_failure([&] { rate_table_.load_rates(platform().files, program_file("pail.ini")); });
  check_rate_table();
  skip_on_failure([&] { remaining = saved_time_.read_saved_time(); });
  end_time = 0;
  skip_on_failure([&] { open_acceptor_port(); });
  // Any saved value but exactly 0, a negative one included, resumes at once.
  const bool resumes = remaining != 0;
  resume_exactly_ = resumes && std::exchange(started_by_unload_, false);
  if (!resumes) {
    phase_ = Phase::waiting;
    wait_for_first_bill();
  }
  show_timer_window();
  log_session_start();
  skip_on_failure([&] { start_countdown(); });
  // A resumed session is in timeleft.txt already. The start record has
  // already taken the file's date as the previous end.
  if (!resumes) saved_time_.save_bought_session(remaining);
  start_session_program();
  phase_ = Phase::counting;
  run_countdown();
  phase_ = Phase::preparing;
  skip_on_failure([&] { close_acceptor_port(); });
  session_log_.log_session_end();
  saved_time_.save_session_end();
  clean_up_session();
}

void Pail::check_single_instance() {
  System& system = platform().system;
  const bool other = system.other_copy_running();
  const std::string argument = system.command_line();
  if (argument.empty() && other) system.end_program();
  started_by_unload_ = argument == "doitagain";
}

// A rate table under which every dollar buys nothing is told to the operator
// once, until a later cycle reads a sound one.
void Pail::check_rate_table() {
  Diagnostics& diagnostics = platform().diagnostics;
  const std::string& failure = rate_table_.read_failure();
  if (!failure.empty()) {
    diagnostics.problem("pail.ini", "pail.ini cannot be read (" + failure +
                                        "), so every dollar buys 0 seconds: put the rate table "
                                        "there and make it readable");
  } else {
    diagnostics.cleared("pail.ini");
  }
  if (failure.empty() && rate_table_.rate_count() == 0) {
    diagnostics.problem("rates",
                        "pail.ini holds no rate period, so every dollar buys 0 seconds: after the "
                        "least session length add lines of start time, seconds a dollar, "
                        "threshold, seconds a dollar beyond it, e.g. \"00:00:00\",120,10,90");
  } else {
    diagnostics.cleared("rates");
  }
}

void Pail::start_helpers() {
  for (const char* helper : {"vorlund.exe", "quessin.exe", "pembril.exe"}) {
    skip_on_failure([&] {
      platform().programs.start(program_file(helper), std::nullopt, WindowStyle::minimized_focus);
    });
  }
}

void Pail::wait_for_first_bill() {
  saved_time_.begin_wait();
  skip_on_failure([&] { forms()["screen1"].show(); });
  // Bills are counted, and saved, by the serial handler during the yields.
  while (end_time == 0) platform().loop.yield();
  for (const char* screen : {"screen1", "screen7", "screen8"})
    skip_on_failure([&] { forms()[screen].unload(); });
  skip_on_failure([&] { forms()["no_grace"].hide(); });
  remaining = end_time;
}

void Pail::show_timer_window() {
  skip_on_failure([&] { show(); });
  skip_on_failure([&] { forms()["password"].hide(); });
  skip_on_failure([&] { set_topmost(); });
}

// A session bought in the wait dates the previous end by timeleft.txt as it
// was before the wait's dollars were saved.
void Pail::log_session_start() {
  session_log_.log_session_start(remaining, saved_time_.previous_end(phase_ == Phase::waiting));
}

void Pail::start_session_program() {
  skip_on_failure([&] {
    platform().programs.start(program_file("tasgrove.exe"), std::nullopt,
                              WindowStyle::normal_focus);
  });
}

// No yield happens from here until the next turn's wait or countdown.
void Pail::clean_up_session() {
  skip_on_failure([&] { forms()["times_up"].show(); });
  // A missing or unreadable programs.txt hands nothing over; the keystroke
  // and the hides still follow.
  std::vector<std::string> lines;
  skip_on_failure(
      [&] { lines = split_lines(platform().files.read_whole(program_file("programs.txt"))); });
  for (const std::string& line : lines) {
    skip_on_failure(
        [&] { platform().programs.start(program_file("z.exe"), line, WindowStyle::hidden); });
  }
  skip_on_failure([&] { platform().programs.send_keys("y"); });
  skip_on_failure([&] { hide(); });
  for (const char* name : {"warn", "no_bills", "times_up"})
    skip_on_failure([&] { forms()[name].hide(); });
}

// Whoever unloads the timer window (the window system's close, a signal),
// a fresh copy takes over: it resumes the session from timeleft.txt, which
// is brought up to date first, else the copy would resume the last save,
// up to min_seconds + 1 seconds older. This copy then ends, so that two
// cycles never share the bill acceptor. A failure to save is skipped; one to
// start the copy is left to the platform.
void Pail::form_unload() {
  skip_on_failure([&] { save_time_left(); });
  platform().programs.start(program_file("TWtime32.exe"), "doitagain",
                            WindowStyle::minimized_no_focus);
  platform().system.end_program();
}

void Pail::Command1_Click() { set_window_state(WindowState::minimized); }

void Pail::Picture1_Click() {}

}  // namespace kiosk
