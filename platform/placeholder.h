#pragma once
// A window that exists by its name only, until its own design is built.

#include "platform/forms.h"

namespace kiosk {

class PlaceholderForm : public Form {
 public:
  PlaceholderForm(Forms& forms, std::string name) : Form(forms, std::move(name)) {}

 protected:
  FormDesign design() override { return FormDesign{.caption = name()}; }
};

}  // namespace kiosk
