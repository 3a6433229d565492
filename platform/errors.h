#pragma once
// One exception type for every platform operation that fails, and the helper
// that lets a handler skip a failed step and go on with the next one.

#include <stdexcept>
#include <string>

namespace kiosk {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs one step of a handler that skips failures: a PlatformError ends the
// step and nothing else happens (nothing shown, logged or retried).
template <class Step>
void skip_on_failure(Step&& step) {
  try {
    step();
  } catch (const PlatformError&) {
  }
}

}  // namespace kiosk
