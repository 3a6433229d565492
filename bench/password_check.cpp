// What one keystroke in the password window costs: the typed text hashed
// against every accepted hash. Prints the median and the slowest of many
// keystrokes for the built-in hashes and for lines at mkpasswd's defaults.
//
//   password_check [KEYSTROKES]
//
// Built by CMake with KIOSK_BENCH (bench/build.sh bench/password_check.cpp
// prints its path); not part of the test suite.

#include <crypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/password_hashes.h"
#include "shutdown/password.h"

namespace {

std::string hash_of(const char* prefix, unsigned long cost, const char* text) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  crypt_data data{};
  if (!crypt_gensalt_rn(prefix, cost, nullptr, 0, setting, sizeof setting)) std::exit(1);
  const char* hash = crypt_rn(text, setting, &data, sizeof data);
  return hash ? hash : "";
}

void measure(const char* what, const std::vector<std::string>& hashes, int keystrokes) {
  kiosk::CryptPasswordHashes crypt;
  std::vector<double> ms;
  std::string typed;
  for (int i = 0; i < keystrokes; ++i) {
    typed += static_cast<char>('a' + i % 26);
    const auto start = std::chrono::steady_clock::now();
    bool accepted = false;
    for (const auto& hash : hashes) accepted = crypt.matches(typed, hash) || accepted;
    const auto end = std::chrono::steady_clock::now();
    if (accepted) std::exit(1);
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s %zu hashes: median %6.2f ms, slowest %6.2f ms a keystroke\n", what,
              hashes.size(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int keystrokes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  measure("built-in (yescrypt, cost 4)", kiosk::Password::built_in_hashes(), keystrokes);
  measure("mkpasswd -m yescrypt -R 4",
          {hash_of("$y$", 4, "one line"), hash_of("$y$", 4, "another line")}, keystrokes);
  measure("mkpasswd (yescrypt at its default cost 5)",
          {hash_of("$y$", 5, "one line"), hash_of("$y$", 5, "another line")}, keystrokes);
  measure("mkpasswd -m sha512crypt (5000 rounds)",
          {hash_of("$6$", 0, "one line"), hash_of("$6$", 0, "another line")}, keystrokes);
}
