/*
 * Writes each line to stderr after a "kiosk: " prefix, flushed at once.
 */
#include "platform/qt/diagnostics.h"

#include <cstdio>

namespace kiosk {

void StderrDiagnostics::write_line(const std::string& line) {
  std::fprintf(stderr, "kiosk: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace kiosk
