/*
 * Keeps a set of active causes: each problem is written once until it is cleared, and a clearing
 * is written only for an active cause.
 */
#include "platform/services.h"

namespace kiosk {

void Diagnostics::problem(const std::string& cause, const std::string& message) {
  if (active_.insert(cause).second) write_line(message);
}

void Diagnostics::cleared(const std::string& cause) {
  if (active_.erase(cause) > 0) write_line("resolved: " + cause);
}

bool Diagnostics::active(const std::string& cause) const { return active_.count(cause) > 0; }

}  // namespace kiosk
