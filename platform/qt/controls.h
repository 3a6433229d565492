#pragma once
// The widgets of the controls that need more than Qt's own.

#include <QFont>
#include <QFrame>
#include <QLabel>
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

// A label that draws its caption in the design's font, or, when the caption
// does not fit its box in that font, in the largest smaller size that fits:
// the free stand-in fonts run wider than the faces the designs were drawn
// with. A label that sizes itself to its caption keeps the design's font.
class LabelControl : public QLabel {
 public:
  explicit LabelControl(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

  void set_design_font(const QFont& font, bool fit_to_box) {
    design_font_ = font;
    fit_to_box_ = fit_to_box;
    fit();
  }
  // After a change of the caption or of the box.
  void fit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool fits(const QFont& font) const;

  QFont design_font_;
  bool fit_to_box_ = false;
};

// A button that Enter presses as well as Space, wherever it stands.
class ButtonControl : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kiosk
