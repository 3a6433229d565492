#pragma once
// The operator's window `password`: typing an accepted password starts the
// exit helper. It closes itself 30 seconds after it is loaded.
//
// The accepted passwords are salted hashes, one a line in passwords.txt in
// the program directory, read at every load; without that file, the hashes
// of the two passwords the kiosk is delivered with.

#include <string>
#include <vector>

#include "platform/forms.h"

namespace kiosk {

class Password : public Form {
 public:
  explicit Password(Forms& forms) : Form(forms, "password") {}

  // The hashes accepted when passwords.txt is missing.
  static const std::vector<std::string>& built_in_hashes();

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void Timer1_Timer();
  void Text1_Change();

  void read_accepted_passwords();
  void tell(const std::string& problem);

  std::vector<std::string> accepted_;  // hashes, as read at the load
  std::string told_;                   // the problem with passwords.txt last told
};

}  // namespace kiosk
