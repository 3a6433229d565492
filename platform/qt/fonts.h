#pragma once
// The Qt font that stands for a font of the window designs. The designs name
// fonts of another system; each is drawn with a free font of the same kind.

#include <QFont>
#include <QString>

#include "platform/forms.h"

namespace kiosk {

// The free family drawn for a design's font name (the name itself when it
// has no stand-in).
QString font_family(const std::string& design_name);

// Sized in pixels, points taken at 96 dots per inch as the designs assume,
// so text fits its box whatever the display reports.
QFont qt_font(const Font& font);

}  // namespace kiosk
