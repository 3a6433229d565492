#include "platform/qt/password_hashes.h"

#include <crypt.h>
#include <string.h>

#include <memory>

namespace kiosk {

namespace {

// Hashes `text` with the method, cost and salt of `hash`; empty when libcrypt
// refuses the hash. The work area is wiped, so no trace of the text stays.
std::string crypt_text(const std::string& text, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_rn(text.c_str(), hash.c_str(), data.get(), sizeof *data);
  std::string result = out && out[0] != '*' ? out : "";
  explicit_bzero(data.get(), sizeof *data);
  return result;
}

bool accepted_method(const std::string& hash) {
  return hash.starts_with("$y$") || hash.starts_with("$6$");
}

// Compares in a time that does not depend on where the texts first differ.
bool same(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool CryptPasswordHashes::valid(const std::string& hash) {
  if (!accepted_method(hash) || crypt_checksalt(hash.c_str()) != CRYPT_SALT_OK) return false;
  // A whole hash: hashing any text with its settings gives a hash of the same
  // length and the same settings, so a cut or padded line is found here.
  const std::string probe = crypt_text("", hash);
  const size_t settings = hash.rfind('$') + 1;
  return probe.size() == hash.size() && probe.compare(0, settings, hash, 0, settings) == 0;
}

bool CryptPasswordHashes::matches(const std::string& text, const std::string& hash) {
  // libcrypt reads the text up to its first NUL: a text with one is not compared.
  if (text.find('\0') != std::string::npos) return false;
  return accepted_method(hash) && same(crypt_text(text, hash), hash);
}

}  // namespace kiosk
