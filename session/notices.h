#pragma once
// The notice windows of a session: `warn`, `no_bills`, `times_up`, `no_grace`.

#include "platform/forms.h"

namespace kiosk {

class Warn : public Form {
 public:
  explicit Warn(Forms& forms) : Form(forms, "warn") {}

 protected:
  FormDesign design() override;
};

class NoBills : public Form {
 public:
  explicit NoBills(Forms& forms) : Form(forms, "no_bills") {}

 protected:
  FormDesign design() override;
};

class TimesUp : public Form {
 public:
  explicit TimesUp(Forms& forms) : Form(forms, "times_up") {}

 protected:
  FormDesign design() override;
};

class NoGrace : public Form {
 public:
  explicit NoGrace(Forms& forms) : Form(forms, "no_grace") {}

 protected:
  FormDesign design() override;
};

}  // namespace kiosk
