#include "session/notices.h"

namespace kiosk {

// Seams: the designs and load handlers come with the notice-window work.
FormDesign Warn::design() { return FormDesign{.caption = "Warning"}; }
FormDesign NoBills::design() {
  return FormDesign{.caption = "NO MORE BILLS 'TIL NEXT TIME PLEASE!"};
}
FormDesign TimesUp::design() {
  return FormDesign{.caption = "Time's up....", .border = BorderStyle::none};
}
FormDesign NoGrace::design() {
  return FormDesign{.caption = "Insert Bills to get started", .border = BorderStyle::none};
}

}  // namespace kiosk
