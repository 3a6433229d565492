#pragma once
// The operator's window `password`: typing an accepted password starts the
// exit helper. It closes itself 30 seconds after it is loaded.
//
// The accepted passwords are salted hashes, one a line in passwords.txt in
// the program directory, read at every load (its first kMostLines lines);
// without that file, the hashes of the two passwords the kiosk is delivered
// with. Hashing is slow by design, so every check of the typed text runs
// beside the event loop and only the newest one's result counts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace kiosk {

class Password : public Form {
 public:
  explicit Password(Forms& forms) : Form(forms, "password") {}

  // The hashes accepted when passwords.txt is missing.
  static const std::vector<std::string>& built_in_hashes();
  // Lines of passwords.txt read; the rest is ignored.
  static constexpr size_t kMostLines = 100;

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void Timer1_Timer();
  void Text1_Change();

  struct Accepted;
  void checked(uint64_t check, bool accepted, const std::string& problem);
  void read_accepted_passwords();
  void tell(const std::string& problem);

  std::shared_ptr<Accepted> accepted_;  // as read at the load
  uint64_t check_ = 0;                  // the newest check; a load counts as one too
  std::string told_;                    // the problem with passwords.txt last told
};

}  // namespace kiosk
