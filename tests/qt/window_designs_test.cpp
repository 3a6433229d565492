// Every window of the kiosk as the real host draws it on Qt's offscreen
// platform: each label's caption fits its box in the font drawn, at design
// time and after the captions and sizes that change at run time; and no
// control paints outside its window's client area.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "app/windows.h"
#include "platform/forms.h"
#include "platform/qt/diagnostics.h"
#include "platform/qt/event_loop.h"
#include "platform/qt/fonts.h"
#include "platform/qt/host.h"
#include "platform/qt/password_hashes.h"
#include "platform/qt/x11.h"
#include "tests/qt/null_platform.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

// Thrown where the program would end.
struct ProgramEnded {};

// Another copy runs, so the single-instance rule ends `pail`'s load handler
// before its endless cycle: the window stays loaded as designed.
class EndingSystem : public NullSystem {
 public:
  EndingSystem() { other_copy = true; }
  [[noreturn]] void end_program() override { throw ProgramEnded{}; }
};

// The size the label's text takes when drawn in `font`: QLabel breaks a
// word-wrapping caption at blanks within its box.
QSize needed(const QLabel& label, const QFont& font) {
  const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  return QFontMetrics(font).boundingRect(label.contentsRect(), flags, label.text()).size();
}

bool fits(const QLabel& label, const QFont& font) {
  const QSize size = needed(label, font);
  const QRect box = label.contentsRect();
  return size.width() <= box.width() && size.height() <= box.height();
}

class WindowDesigns : public ::testing::Test {
 protected:
  WindowDesigns() {
    ensure_app();
    host.attach(forms);
    loop.attach(forms);
    add_windows(forms);
    for (const auto& form : forms.all()) {
      try {
        form->load();
      } catch (const ProgramEnded&) {
      }
    }
  }

  QLabel* label(Form& form, const std::string& name) {
    QWidget* window = host.window(form);
    return window ? window->findChild<QLabel*>(QString::fromStdString(name)) : nullptr;
  }

  // The caption fits its box in the font drawn, which is the design's font
  // or, only when that does not fit, the largest smaller size that does.
  void expect_fits(Form& form, Control& control) {
    const std::string where = form.name() + "." + control.name() + " \"" + control.caption() + "\"";
    QLabel* drawn = label(form, control.name());
    ASSERT_NE(drawn, nullptr) << where;
    EXPECT_EQ(drawn->text().toStdString(), control.caption()) << where;
    const QFont design = qt_font(control.props().font.value_or(form.design_props().font));
    const QFont font = drawn->font();
    EXPECT_EQ(font.family(), design.family()) << where;
    EXPECT_EQ(font.bold(), design.bold()) << where;
    EXPECT_LE(font.pixelSize(), design.pixelSize()) << where;
    const QSize size = needed(*drawn, font);
    EXPECT_TRUE(fits(*drawn, font))
        << where << ": needs " << size.width() << " x " << size.height() << " pixels at "
        << font.pixelSize() << " px in a box of " << drawn->contentsRect().width() << " x "
        << drawn->contentsRect().height();
    if (font.pixelSize() < design.pixelSize()) {
      QFont larger = font;
      larger.setPixelSize(font.pixelSize() + 1);
      EXPECT_FALSE(fits(*drawn, larger)) << where << ": drawn smaller than it needs";
    }
  }

  EndingSystem system;
  NoFiles files;
  NoPrograms programs;
  NoSerial serial;
  NoDialler dialler;
  NoSound sound;
  QtEventLoop loop;
  X11 x11;
  QtFormHost host{x11};
  StderrDiagnostics diagnostics;
  CryptPasswordHashes hashes;
  Platform platform{system, files, programs, serial,      dialler,
                    sound,  loop,  host,     diagnostics, hashes};
  Forms forms{platform};
};

TEST_F(WindowDesigns, EveryLabelCaptionFitsItsBox) {
  int labels = 0;
  for (const auto& form : forms.all()) {
    ASSERT_TRUE(form->loaded()) << form->name();
    for (const auto& control : form->controls()) {
      if (control->props().kind != ControlKind::label) continue;
      ++labels;
      expect_fits(*form, *control);
    }
  }
  EXPECT_GE(labels, 20) << "every window's labels were measured";
}

TEST_F(WindowDesigns, CaptionsAndSizesSetAtRunTimeStillFit) {
  struct Change {
    const char* form;
    const char* control;
    const char* caption;  // nullptr: unchanged
    float width;          // 0: unchanged
  };
  const Change changes[] = {
      // The countdown's texts, the longest a 32-bit count of seconds gives.
      {"pail", "time_left", "23:59:59", 0},
      {"pail", "time_left", "596523:14:07", 0},
      {"pail", "time_left", "00:09:59", 0},
      {"pail", "dollars", "2147483647", 0},
      // The dialling screen's texts when the connection is up.
      {"screen7", "Label1", "You're already Connected!", 0},
      {"screen7", "Label2", "Please insert bills now", 0},
      {"screen7", "Label1", "Connected", 0},
      // Narrowed and widened again: the caption shrinks and grows back.
      {"password", "Label1", nullptr, 1500},
      {"password", "Label1", nullptr, 2775},
      {"warn", "Label1", nullptr, 3000},
      {"times_up", "Label1", nullptr, 6000},
  };
  for (const Change& c : changes) {
    Form& form = forms[c.form];
    Control& control = form.control(c.control);
    if (c.caption) control.set_caption(c.caption);
    if (c.width > 0) control.set_width(c.width);
    SCOPED_TRACE(std::string(c.form) + "." + c.control + " at " + std::to_string(control.width()));
    expect_fits(form, control);
  }
}

TEST_F(WindowDesigns, NoControlPaintsOverTheTimerWindowsFrame) {
  Form& pail = forms["pail"];
  pail.show();
  QWidget* window = host.window(pail);
  ASSERT_NE(window, nullptr);
  // 131 x 35 pixels of client area, 3 pixels inside the border and below a
  // 19-pixel title bar; the stopwatch's box is 57 pixels high.
  ASSERT_EQ(window->size(), QSize(137, 60));
  const QRect client(3, 22, 131, 35);
  const QImage image = window->grab().toImage();
  const QColor blue(0, 0, 255);
  std::vector<std::string> blue_frame;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!client.contains(x, y) && image.pixelColor(x, y) == blue)
        blue_frame.push_back(std::to_string(x) + "," + std::to_string(y));
  EXPECT_TRUE(blue_frame.empty()) << blue_frame.size() << " blue pixels of the frame, first at "
                                  << blue_frame.front();
  // The picture box is still drawn, down to the client area's last row.
  EXPECT_EQ(image.pixelColor(client.left(), client.bottom()), blue);
  EXPECT_EQ(image.pixelColor(client.left() + 40, client.bottom()), blue);
  EXPECT_EQ(image.pixelColor(client.left(), client.bottom() + 1), QColor(0xC0, 0xC0, 0xC0));
}

}  // namespace
}  // namespace kiosk
