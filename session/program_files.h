#pragma once
// The kiosk's own files in its program directory, and how a write of one
// that fails is told to the operator.

#include <functional>
#include <string>

#include "platform/services.h"

namespace kiosk {

// The file of this name in the program directory.
std::string program_file(System& system, const std::string& name);

// Runs a write of the data file `name` under the skipping rule; tells the
// operator once when writing it begins to fail, and when it works again.
// Whether the write was done.
bool write_step(Diagnostics& diagnostics, const std::string& name,
                const std::function<void()>& write);

}  // namespace kiosk
