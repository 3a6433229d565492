#pragma once
// The dialling screen `screen7`: reads the connection's name from dun.txt,
// dials it unless it is already up, watches every second for the
// connection's status window and gives up after five minutes.

#include <cstdint>
#include <string>

#include "platform/forms.h"

namespace kiosk {

class Screen7 : public Form {
 public:
  explicit Screen7(Forms& forms) : Form(forms, "screen7") {}

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void connection_test();
  void start_dial_command();
  void Timer1_Timer();
  void Timer2_Timer();
  void Picture3_Click();

  std::string dun_name;      // first item of dun.txt, kept across loads
  int32_t dun_window = 0;    // nonzero when the last test found the connection
  int16_t wait_minutes = 0;  // Timer2 ticks since the load
};

}  // namespace kiosk
