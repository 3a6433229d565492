#include "platform/qt/fonts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kiosk {

namespace {

struct StandIn {
  const char* design;
  const char* family;  // fonts-urw-base35, fonts-comic-neue
  QFont::StyleHint hint;
};

// Close in kind and width: a Helvetica-like sans for the plain sans serif,
// a Times-like serif, a comic hand and a geometric sans.
constexpr StandIn kStandIns[] = {
    {"MS Sans Serif", "Nimbus Sans", QFont::SansSerif},
    {"MS Serif", "Nimbus Roman", QFont::Serif},
    {"Comic Sans MS", "Comic Neue", QFont::Cursive},
    {"Century Gothic", "URW Gothic", QFont::SansSerif},
};

const StandIn* stand_in(const std::string& design_name) {
  const QString name = QString::fromStdString(design_name);
  for (const StandIn& s : kStandIns)
    if (name.compare(QLatin1String(s.design), Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

}  // namespace

QString font_family(const std::string& design_name) {
  const StandIn* s = stand_in(design_name);
  return s ? QString::fromLatin1(s->family) : QString::fromStdString(design_name);
}

QFont qt_font(const Font& font) {
  const StandIn* s = stand_in(font.name);
  QFont f;
  // DejaVu (fonts-dejavu-core) when the stand-in is missing.
  const QString fallback = s && s->hint == QFont::Serif ? "DejaVu Serif" : "DejaVu Sans";
  f.setFamilies({font_family(font.name), fallback});
  f.setStyleHint(s ? s->hint : QFont::AnyStyle);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.points * 96.0f / 72.0f))));
  f.setBold(font.bold);
  return f;
}

}  // namespace kiosk
