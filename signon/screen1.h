#pragma once
// The attract screen `screen1`: shown while the kiosk waits for a customer.
// It blinks its feature labels, plays four sounds at set times, restarts the
// machine after 290 blink cycles and leads to the dialling screen.

#include <cstdint>

#include "platform/forms.h"

namespace kiosk {

class Screen1 : public Form {
 public:
  explicit Screen1(Forms& forms) : Form(forms, "screen1") {}

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void Timer1_Timer();
  void Command1_Click();
  void Picture8_Click();

  int16_t blink_step = 0;   // 1..10 within a blink cycle, 0 after the load
  int16_t idle_cycles = 0;  // blink cycles since the load, back to 0 at 290
};

}  // namespace kiosk
