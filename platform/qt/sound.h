#pragma once
// Plays a WAV file once in the background through the desktop's sound server
// (Qt Multimedia: PulseAudio, or PipeWire's PulseAudio service).

#include <QObject>
#include <string>

#include "platform/services.h"

namespace kiosk {

class QtSound : public Sound {
 public:
  // drive_c: the folder that stands for drive C: (drive_c_dir).
  explicit QtSound(std::string drive_c);

  // Reads the file now, so a replaced file plays in its new form, and returns
  // while it plays. A missing, unreadable or malformed file, a format the
  // server cannot take and a machine without a sound server are silent.
  void play(const std::string& wav_path) override;

 private:
  std::string drive_c_;
  QObject players_;  // the sounds still playing; they end with this service
};

}  // namespace kiosk
