#pragma once
// The Qt colour of a design's colour (0x00BBGGRR, as platform/palette.h names them).

#include <QColor>
#include <cstdint>

namespace kiosk {

inline QColor qt_colour(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace kiosk
