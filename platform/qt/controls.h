#pragma once
// The widgets of the controls that need more than Qt's own.

#include <QFrame>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <functional>
#include <optional>

namespace kiosk {

// Shows every character of a text box as one mask character.
class MaskStyle : public QProxyStyle {
 public:
  explicit MaskStyle(QChar mask) : mask_(mask) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

 private:
  QChar mask_;
};

// Picture box and image: the picture at its natural size at the top-left
// corner; a picture box fills its back colour first. A click is a left-button
// release over the control.
class PictureControl : public QFrame {
 public:
  PictureControl(QWidget* parent, std::function<void()> on_click)
      : QFrame(parent), on_click_(std::move(on_click)) {}

  void set(QPixmap picture, std::optional<QColor> back, bool border) {
    picture_ = std::move(picture);
    back_ = back;
    setFrameStyle(border ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    update();
  }
  QSize picture_size() const { return picture_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_click_;
  QPixmap picture_;
  std::optional<QColor> back_;
};

// A button that Enter presses as well as Space, wherever it stands.
class ButtonControl : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kiosk
