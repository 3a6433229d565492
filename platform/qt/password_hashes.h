#pragma once
// Password hashes through the system's libcrypt, the library behind Linux
// logins: yescrypt ("$y$") and SHA-512 ("$6$") hashes as `mkpasswd` makes them.

#include <string>

#include "platform/services.h"

namespace kiosk {

class CryptPasswordHashes : public PasswordHashes {
 public:
  bool valid(const std::string& hash) override;
  bool matches(const std::string& text, const std::string& hash) override;
};

}  // namespace kiosk
