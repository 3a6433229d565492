#pragma once
// The invisible sound windows of the sign-on screens. Loading one of
// `audio1`..`audio4` plays its linked WAV file once; `jeopardy` holds nothing.

#include <string>

#include "platform/forms.h"

namespace kiosk {

class AudioWindow : public Form {
 public:
  AudioWindow(Forms& forms, std::string name, std::string wav_path)
      : Form(forms, std::move(name)), wav_path_(std::move(wav_path)) {}
  const std::string& wav_path() const { return wav_path_; }

 protected:
  FormDesign design() override;
  void form_load() override;

 private:
  std::string wav_path_;  // a fixed full path, read only when played
};

class Jeopardy : public Form {
 public:
  explicit Jeopardy(Forms& forms) : Form(forms, "jeopardy") {}

 protected:
  FormDesign design() override;
};

// Adds `audio1`..`audio4` with their linked files, and `jeopardy`.
void add_sound_windows(Forms& forms);

}  // namespace kiosk
