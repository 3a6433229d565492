#include "signon/sounds.h"

#include "platform/errors.h"

namespace kiosk {

FormDesign AudioWindow::design() { return {.show_in_taskbar = false}; }

// Starts the sound and returns at once; a sound that cannot play is silent.
void AudioWindow::form_load() {
  skip_on_failure([&] { platform().sound.play(wav_path_); });
}

FormDesign Jeopardy::design() { return {.show_in_taskbar = false}; }

void add_sound_windows(Forms& forms) {
  forms.add<AudioWindow>("audio1", "C:\\ORLE custom software\\Sounds\\barker1.wav");
  forms.add<AudioWindow>("audio2", "C:\\ORLE custom software\\Sounds\\barker2.wav");
  forms.add<AudioWindow>("audio3", "C:\\sounds\\barker3.wav");
  forms.add<AudioWindow>("audio4", "C:\\sounds\\barker4.wav");
  forms.add<Jeopardy>();
}

}  // namespace kiosk
