#pragma once
// The notice windows of a session: `warn`, `no_bills`, `times_up`, `no_grace`.
// Each is loaded at its first use and never unloaded, so its load handler
// lays it out (and `no_bills` beeps) once in a program run.

#include "platform/forms.h"

namespace kiosk {

// Less than a minute left: asks for more bills.
class Warn : public Form {
 public:
  explicit Warn(Forms& forms) : Form(forms, "warn") {}

 protected:
  FormDesign design() override;
  void form_load() override;
};

// The last ten seconds: asks for no more bills.
class NoBills : public Form {
 public:
  explicit NoBills(Forms& forms) : Form(forms, "no_bills") {}

 protected:
  FormDesign design() override;
  void form_load() override;
};

// Full-screen thanks while the kiosk cleans up after a session.
class TimesUp : public Form {
 public:
  explicit TimesUp(Forms& forms) : Form(forms, "times_up") {}

 protected:
  FormDesign design() override;
  void form_load() override;

 private:
  void Picture1_Click();
};

// Full-screen welcome that invites the first bill.
class NoGrace : public Form {
 public:
  explicit NoGrace(Forms& forms) : Form(forms, "no_grace") {}

 protected:
  FormDesign design() override;
  void form_load() override;

 private:
  void Picture1_Click();
};

}  // namespace kiosk
