#include "signon/full_screen.h"

#include <utility>

namespace kiosk {

Font comic_sans(float points) { return Font{"Comic Sans MS", points, false}; }

FormDesign sign_on_screen(FormDesign d) {
  d = full_screen(std::move(d));
  // The window covers every other one: the keys typed are for it.
  d.always_takes_focus = true;
  d.back_color = palette::kDarkRed;
  d.picture = "nebula.png";
  d.font = comic_sans(21.75f);
  return d;
}

ControlDesign password_icon(ControlDesign c) {
  c.kind = ControlKind::picture_box;
  c.left = 11520;
  c.top = 8160;
  c.width = 480;
  c.height = 480;
  c.back_color = palette::kBlack;
  c.border = false;
  c.auto_size = true;
  c.picture = "blue_cross.svg";
  return c;
}

}  // namespace kiosk
