#pragma once
// The taskbar button of a minimized window that the host draws itself. The
// kiosk desktop has no taskbar, and no window manager minimizes a window that
// it does not manage: without this button such a window, once minimized,
// would be gone for good. The button stands where a taskbar button would, at
// the bottom of the screen, with the window's icon and caption; a click on it
// restores the window.

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

namespace kiosk {

class TaskbarButton : public QWidget {
 public:
  // `on_click` runs for a click (a left-button press and release on the button).
  explicit TaskbarButton(std::function<void()> on_click);

  // The window's icon (drawn at 16 x 16) and caption; the caption is the
  // button's own title as well, as the window's is.
  void set(const QPixmap& icon, const QString& caption);

  // The place of the `index`th button from the left along the bottom of `screen`.
  static QRect place(const QRect& screen, int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_click_;
  QPixmap icon_;
  bool pressed_ = false;
};

}  // namespace kiosk
