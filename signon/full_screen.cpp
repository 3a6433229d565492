#include "signon/full_screen.h"

#include <utility>

namespace kiosk {

FormDesign full_screen_design() {
  FormDesign d;
  d.caption = "";
  d.border = BorderStyle::none;
  d.close_box = false;
  d.show_in_taskbar = false;
  // The window covers every other one: the keys typed are for it.
  d.always_takes_focus = true;
  d.window_state = WindowState::maximized;
  d.back_color = 0x00000080;
  d.picture = "nebula.png";
  d.font = comic_sans(21.75f);
  return d;
}

ControlDesign white_label(std::string name, float left, float top, float width, float height,
                          std::string caption, std::optional<Font> font, int tab_index) {
  return wrapped_label(std::move(name), left, top, width, height, std::move(caption), kWhite,
                       std::move(font), Alignment::left, tab_index);
}

ControlDesign password_icon(std::string name, int tab_index, std::function<void()> on_click) {
  ControlDesign c;
  c.name = std::move(name);
  c.kind = ControlKind::picture_box;
  c.left = 11520;
  c.top = 8160;
  c.width = 480;
  c.height = 480;
  c.back_color = kBlack;
  c.border = false;
  c.auto_size = true;
  c.picture = "blue_cross.svg";
  c.tab_index = tab_index;
  c.on_click = std::move(on_click);
  return c;
}

ControlDesign timer(std::string name, int interval_ms, std::function<void()> on_timer) {
  ControlDesign c;
  c.name = std::move(name);
  c.kind = ControlKind::timer;
  c.interval_ms = interval_ms;
  c.enabled = true;
  c.on_timer = std::move(on_timer);
  return c;
}

Font comic_sans(float points) { return Font{"Comic Sans MS", points, false}; }

}  // namespace kiosk
