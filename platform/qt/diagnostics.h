#pragma once
// Operator diagnostics on stderr, one line each, flushed at once.

#include <string>

#include "platform/services.h"

namespace kiosk {

class StderrDiagnostics : public Diagnostics {
 protected:
  void write_line(const std::string& line) override;
};

}  // namespace kiosk
