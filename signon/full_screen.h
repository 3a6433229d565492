#pragma once
// What the three full-screen sign-on windows share: the nebula on a dark-red
// back colour, borderless over the whole screen, white labels and the small
// icon that opens the operator's password window.

#include <functional>
#include <optional>
#include <string>

#include "platform/forms.h"

namespace kiosk {

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kYellow = 0x0000FFFF;
constexpr uint32_t kBlack = 0x00000000;

// Maximized, no border or title bar, no taskbar button, empty caption; it
// takes the keyboard focus whoever has it.
FormDesign full_screen_design();

// A white, transparent, left-aligned label of fixed size.
ControlDesign white_label(std::string name, float left, float top, float width, float height,
                          std::string caption, std::optional<Font> font, int tab_index);

// The 32 x 32 icon in its black box near the bottom-right corner.
ControlDesign password_icon(std::string name, int tab_index, std::function<void()> on_click);

ControlDesign timer(std::string name, int interval_ms, std::function<void()> on_timer);

Font comic_sans(float points);

}  // namespace kiosk
