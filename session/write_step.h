#pragma once
// How a write of one of the kiosk's data files that fails is told to the
// operator.

#include <functional>
#include <string>

#include "platform/services.h"

namespace kiosk {

// Runs a write of the data file `name` under the skipping rule; tells the
// operator once when writing it begins to fail, and when it works again.
// Whether the write was done.
bool write_step(Diagnostics& diagnostics, const std::string& name,
                const std::function<void()>& write);

}  // namespace kiosk
