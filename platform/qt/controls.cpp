#include "platform/qt/controls.h"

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

void ButtonControl::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace kiosk
