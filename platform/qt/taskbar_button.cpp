#include "platform/qt/taskbar_button.h"

#include <qdrawutil.h>

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "platform/palette.h"
#include "platform/qt/colours.h"
#include "platform/qt/fonts.h"

namespace kiosk {

namespace {

// A taskbar button of the system these windows come from: 160 by 22 pixels,
// 2 pixels apart and 2 above the bottom of the screen.
constexpr int kWidth = 160, kHeight = 22, kGap = 2;
constexpr int kIconSize = 16;

}  // namespace

// Kept out of the window manager's hands like the window it stands for, and
// never focused: the keys stay with the customer's program.
TaskbarButton::TaskbarButton(std::function<void()> on_click)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowDoesNotAcceptFocus),
      on_click_(std::move(on_click)) {
  setObjectName(QStringLiteral("taskbar_button"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setFocusPolicy(Qt::NoFocus);
  setFont(qt_font(Font{}));
  setFixedSize(kWidth, kHeight);
}

void TaskbarButton::set(const QPixmap& icon, const QString& caption) {
  if (icon.cacheKey() != icon_.cacheKey()) {
    icon_ = icon;
    setWindowIcon(QIcon(icon));
    update();
  }
  if (caption != windowTitle()) {
    setWindowTitle(caption);
    update();
  }
}

QRect TaskbarButton::place(const QRect& screen, int index) {
  return QRect(screen.left() + kGap + index * (kWidth + kGap),
               screen.top() + screen.height() - kHeight - kGap, kWidth, kHeight);
}

// Raised grey edges, as the window's own frame; sunken while pressed.
void TaskbarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPalette edges;
  edges.setColor(QPalette::Light, qt_colour(palette::kWhite));
  edges.setColor(QPalette::Midlight, qt_colour(palette::kLightGrey));
  edges.setColor(QPalette::Button, qt_colour(palette::kLightGrey));
  edges.setColor(QPalette::Dark, qt_colour(palette::kDarkGrey));
  edges.setColor(QPalette::Shadow, qt_colour(palette::kBlack));
  const QBrush face(qt_colour(palette::kLightGrey));
  qDrawWinButton(&painter, rect(), edges, pressed_, &face);

  const QPoint shift = pressed_ ? QPoint(1, 1) : QPoint(0, 0);
  const QRect icon_box(QPoint(4, (height() - kIconSize) / 2) + shift, QSize(kIconSize, kIconSize));
  if (!icon_.isNull())
    painter.drawPixmap(
        icon_box, icon_.scaled(icon_box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  const QRect text(icon_box.right() + 4, shift.y(), width() - icon_box.right() - 8, height());
  painter.setPen(qt_colour(palette::kBlack));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
}

void TaskbarButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

// A release off the button is no click, as with any button.
void TaskbarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  if (rect().contains(event->position().toPoint())) on_click_();
}

}  // namespace kiosk
