#pragma once
// Plays a WAV file once in the background.

#include <string>

#include "platform/services.h"

namespace kiosk {

class QtSound : public Sound {
 public:
  // Missing files, unreadable data and a machine without audio are silent.
  void play(const std::string& wav_path) override;
};

}  // namespace kiosk
