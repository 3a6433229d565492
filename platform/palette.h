#pragma once
// Every colour the windows use: in their designs, in their changes at run
// time and in the frame the host draws. 0x00BBGGRR, as the designs give them.

#include <cstdint>

namespace kiosk::palette {

constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kLightGrey = 0x00C0C0C0;
constexpr uint32_t kDarkGrey = 0x00404040;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kDarkRed = 0x00000080;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kNavy = 0x00800000;
constexpr uint32_t kYellow = 0x0000FFFF;
constexpr uint32_t kCyan = 0x00FFFF00;

}  // namespace kiosk::palette
