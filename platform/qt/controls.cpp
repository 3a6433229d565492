#include "platform/qt/controls.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kiosk {

void PictureControl::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    if (back_) painter.fillRect(rect(), *back_);
    if (!picture_.isNull()) painter.drawPixmap(contentsRect().topLeft(), picture_);
  }
  QFrame::paintEvent(event);
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    on_click_();
}

void LabelControl::fit() {
  QFont font = design_font_;
  if (fit_to_box_)
    while (font.pixelSize() > 1 && !fits(font)) font.setPixelSize(font.pixelSize() - 1);
  if (this->font() != font) setFont(font);
}

// As QLabel lays out plain text: from the top of the box, broken at blanks
// into lines when it wraps; every line must lie within the box.
bool LabelControl::fits(const QFont& font) const {
  const QRect box = contentsRect();
  const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
  const QSize needed = QFontMetrics(font).boundingRect(box, flags, text()).size();
  return needed.width() <= box.width() && needed.height() <= box.height();
}

void LabelControl::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void ButtonControl::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace kiosk
