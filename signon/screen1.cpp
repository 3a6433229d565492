#include "signon/screen1.h"

#include "platform/errors.h"
#include "signon/full_screen.h"

namespace kiosk {

FormDesign Screen1::design() {
  FormDesign d = full_screen_design();
  ControlDesign command1;
  command1.name = "Command1";
  command1.kind = ControlKind::button;
  command1.left = 480;
  command1.top = 4800;
  command1.width = 4335;
  command1.height = 975;
  command1.caption = "Click Here to Begin";
  command1.tab_index = 5;
  command1.on_click = [this] { Command1_Click(); };
  d.controls = {
      white_label("Label2", 240, 0, 6015, 1095, "Sign on to the Internet ", comic_sans(27.75f), 0),
      white_label("Label5", 7080, 8040, 4215, 615, "Interactive Games", comic_sans(24), 1),
      white_label("Label6", 8640, 7440, 3255, 615, "E-mail Friends", comic_sans(24), 2),
      white_label("Label9", 9240, 6840, 2775, 615, "Surf the Net", std::nullopt, 3),
      white_label("Label11", 360, 4320, 4815, 495, "So click here to get started", comic_sans(18),
                  4),
      std::move(command1),
      password_icon("Picture8", 6, [this] { Picture8_Click(); }),
      timer("Timer1", 500, [this] { Timer1_Timer(); }),
  };
  return d;
}

void Screen1::form_load() {
  blink_step = 0;
  idle_cycles = 0;
}

void Screen1::form_unload() {
  blink_step = 0;
  idle_cycles = 0;
}

// The blink, then the sound schedule. Every step is skipped when it fails.
void Screen1::Timer1_Timer() {
  auto colour = [&](const char* label, uint32_t c) {
    skip_on_failure([&] { control(label).set_fore_color(c); });
  };
  auto load = [&](const char* window) { skip_on_failure([&] { forms()[window].load(); }); };
  auto unload = [&](const char* window) { skip_on_failure([&] { forms()[window].unload(); }); };

  ++blink_step;
  if (blink_step == 1) {
    colour("Label9", kYellow);
    colour("Label5", kWhite);
  }
  if (blink_step == 2) {
    colour("Label6", kYellow);
    colour("Label9", kWhite);
  }
  if (blink_step == 3) {
    colour("Label5", kYellow);
    colour("Label6", kWhite);
  }
  if (blink_step == 4) colour("Label5", kWhite);
  if (blink_step == 5) colour("Label11", kBlack);
  if (blink_step == 6) colour("Label11", kWhite);
  if (blink_step == 7) colour("Label11", kBlack);
  if (blink_step == 8) colour("Label11", kWhite);
  if (blink_step == 9) colour("Label11", kBlack);
  if (blink_step == 10) {
    colour("Label11", kWhite);
    blink_step = 0;
    ++idle_cycles;
  }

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
  forms()["screen7"].load();
  forms()["screen7"].show();
  forms()["screen1"].unload();
}

void Screen1::Picture8_Click() { forms()["password"].show(); }

}  // namespace kiosk
