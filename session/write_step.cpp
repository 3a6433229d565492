/*
 * Runs the write. A PlatformError becomes a problem keyed by the file's name and a false result; a
 * success clears that problem.
 */
#include "session/write_step.h"

#include "platform/errors.h"

namespace kiosk {

bool write_step(Diagnostics& diagnostics, const std::string& name,
                const std::function<void()>& write) {
  try {
    write();
  } catch (const PlatformError& e) {
    diagnostics.problem(name, name + " cannot be written (" + e.what() +
                                  "): free disk space or make the program directory writable");
    return false;
  }
  diagnostics.cleared(name);
  return true;
}

}  // namespace kiosk
