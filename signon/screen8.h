#pragma once
// The connected screen `screen8`: asks for bills while the connection is up
// and returns to the attract screen after 30 seconds without one.

#include "platform/forms.h"

namespace kiosk {

class Screen8 : public Form {
 public:
  explicit Screen8(Forms& forms) : Form(forms, "screen8") {}

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void Timer1_Timer();
  void Picture3_Click();
};

}  // namespace kiosk
