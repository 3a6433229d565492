// The windows of the session timer as the real host draws them on an X
// display (Xvfb with openbox, 800 x 600): each is saved as a PNG file in
// screenshots/ beside this test and checked at a few pixels that only a drawn
// window in its place gives. Without a display the tests are skipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLockFile>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/real_platform.h"
#include "session/notices.h"
#include "session/pail.h"
#include "shutdown/password.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

// `pail` without its endless cycle and without the fresh copy its unload
// starts: the countdown's texts and colours are set here by hand.
class StillPail : public Pail {
 public:
  using Pail::Pail;

 protected:
  void form_load() override {}
  void form_unload() override {}
};

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);

bool close_to(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `area` within `tolerance` of `colour`.
int count(const QImage& image, const QRect& area, QColor colour, int tolerance = 24) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (close_to(image.pixelColor(x, y), colour, tolerance)) ++n;
  return n;
}

std::string describe(QColor c) {
  return "rgb(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
         std::to_string(c.blue()) + ")";
}

QApplication* app = nullptr;

class Screenshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = x_app(); }

  void SetUp() override {
    if (!app) GTEST_SKIP() << "no X display: DISPLAY is not set";
    if (QGuiApplication::primaryScreen()->size() != QSize(800, 600))
      GTEST_SKIP() << "the display is not 800 x 600";
    // The tests run as separate processes, maybe at once: one screen at a time.
    screen_lock = lock_screen();
    ASSERT_TRUE(screen_lock);
    real = std::make_unique<RealPlatform>();
    forms = std::make_unique<Forms>(real->platform());
    real->attach(*forms);
    forms->add<StillPail>();
    forms->add<Warn>();
    forms->add<NoBills>();
    forms->add<TimesUp>();
    forms->add<NoGrace>();
    forms->add<Password>();
  }

  void TearDown() override {
    if (!forms) return;
    for (const auto& f : forms->all()) f->unload();
    settle(100);
  }

  // Shows the form, grabs the whole screen until `drawn` finds the window
  // placed and painted (or a generous deadline passes: the checks then tell
  // what is wrong), saves the picture and hides the form again.
  QImage shoot(const std::string& form, const std::string& file,
               const std::function<bool(const QImage&)>& drawn) {
    Form& f = (*forms)[form];
    f.show();
    EXPECT_NE(real->host().window(f), nullptr) << form;
    QElapsedTimer t;
    t.start();
    QImage image;
    do {
      settle(50);
      image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    } while (!drawn(image) && t.elapsed() < 30000);
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    const QString path = dir + "/" + QString::fromStdString(file) + ".png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    f.hide();
    settle(100);
    return image;
  }

  std::unique_ptr<QLockFile> screen_lock;  // released last
  std::unique_ptr<RealPlatform> real;
  std::unique_ptr<Forms> forms;
};

TEST_F(Screenshots, PailInEachColourBand) {
  struct Band {
    const char* name;
    uint32_t colour;  // as the countdown sets it
    QColor seen;
    const char* text;
  };
  const Band bands[] = {
      {"cyan", 0x00FFFF00, kCyan, "00:03:20"},
      {"yellow", 0x0000FFFF, kYellow, "00:01:30"},
      {"red", 0x000000FF, kRed, "00:00:45"},
  };
  for (const Band& b : bands) {
    Form& pail = (*forms)["pail"];
    pail.control("time_left").set_fore_color(b.colour);
    pail.control("time_left").set_caption(b.text);
    pail.set_caption(std::string("Time Left ") + b.text);
    // The client area: 131 x 35 pixels at 4, 441, blue, inside the frame.
    const QRect client(4, 441, 131, 35);
    const QRect text(client.left() + 48, client.top(), 81, 25);
    const QImage shot = shoot("pail", std::string("pail_") + b.name, [&](const QImage& image) {
      return close_to(image.pixelColor(client.bottomRight()), kBlue, 8) &&
             count(image, text, b.seen) > 40;
    });

    for (QPoint corner : {client.topLeft(), client.bottomRight(), QPoint(45, 470)})
      EXPECT_TRUE(close_to(shot.pixelColor(corner), kBlue, 8))
          << b.name << " at " << corner.x() << "," << corner.y() << ": "
          << describe(shot.pixelColor(corner));
    // The frame, the bottom border below the stopwatch's box included.
    for (QPoint outside : {QPoint(3, 441), QPoint(4, 440), QPoint(135, 476), QPoint(20, 477)})
      EXPECT_FALSE(close_to(shot.pixelColor(outside), kBlue, 8))
          << b.name << " frame at " << outside.x() << "," << outside.y();

    // The remaining time in the band's colour, and the stopwatch's white face.
    EXPECT_GT(count(shot, text, b.seen), 40) << b.name;
    EXPECT_GT(count(shot, QRect(client.left(), client.top(), 41, 35), kWhite), 80) << b.name;
  }
}

// Minimized by "Hide": its taskbar button at the bottom left of the screen,
// the fuel pump and the caption on a grey face; nothing at the timer's place.
TEST_F(Screenshots, MinimizedPailIsItsTaskbarButton) {
  Form& pail = (*forms)["pail"];
  pail.set_caption("Time Left 00:04:59");
  pail.set_window_state(WindowState::minimized);
  const QRect button(2, 576, 160, 22);
  const QRect icon(button.left() + 4, button.top() + 3, 16, 16);
  const QRect text(button.left() + 24, button.top() + 2, 130, 18);
  const QColor grey(192, 192, 192), pump(224, 27, 27), black(0, 0, 0);
  // The caption: black text on the grey face (the screen behind is black).
  auto caption_drawn = [&](const QImage& image) {
    return count(image, text, black, 60) > 40 && count(image, text, grey, 8) > 1000;
  };
  const QImage shot = shoot("pail", "pail_minimized", [&](const QImage& image) {
    return count(image, icon, pump, 40) > 20 && caption_drawn(image);
  });
  EXPECT_GT(count(shot, icon, pump, 40), 20) << "the icon";
  EXPECT_TRUE(caption_drawn(shot)) << "the caption";
  EXPECT_TRUE(close_to(shot.pixelColor(button.right() - 8, button.center().y()), grey, 8))
      << "the face: " << describe(shot.pixelColor(button.right() - 8, button.center().y()));
  EXPECT_EQ(count(shot, QRect(4, 441, 131, 35), kBlue, 8), 0) << "the timer is on screen";
}

TEST_F(Screenshots, WarnAndNoBillsAreCentredWithTheirTextAndPicture) {
  struct Notice {
    const char* form;
    QColor back;
    int label_top, image_top;  // pixels in the client area
    QColor picture;            // a colour only the picture has
  };
  const Notice notices[] = {
      {"warn", kBlue, 0, 8, QColor(204, 17, 17)},
      {"no_bills", kRed, 8, 16, QColor(255, 226, 26)},
  };
  for (const Notice& n : notices) {
    // 7530 x 1470 twips centred on 800 x 600: the frame, 502 x 98 pixels at
    // 149, 251; the client area inside a 3-pixel border and a 19-pixel title bar.
    const QRect client(152, 273, 496, 73);
    const QRect text(client.left() + 64, client.top() + n.label_top, 417, 57);
    const QImage shot = shoot(n.form, n.form, [&](const QImage& image) {
      return close_to(image.pixelColor(client.bottomRight()), n.back, 8) &&
             count(image, text, kWhite) > 300;
    });
    for (QPoint corner : {client.topLeft(), client.bottomRight(), client.bottomLeft()})
      EXPECT_TRUE(close_to(shot.pixelColor(corner), n.back, 8))
          << n.form << " at " << corner.x() << "," << corner.y() << ": "
          << describe(shot.pixelColor(corner));
    // Equal margins: nothing of the window's colour just outside either side.
    for (QPoint outside : {QPoint(151, 300), QPoint(648, 300), QPoint(400, 346)})
      EXPECT_FALSE(close_to(shot.pixelColor(outside), n.back, 8))
          << n.form << " at " << outside.x() << "," << outside.y();

    EXPECT_GT(count(shot, text, kWhite), 300) << n.form << ": the text";
    EXPECT_GT(
        count(shot, QRect(client.left() + 16, client.top() + n.image_top, 32, 32), n.picture, 40),
        20)
        << n.form << ": the picture";
  }
}

TEST_F(Screenshots, TimesUpAndNoGraceCoverTheScreenWithTheirContentsCentred) {
  {
    const QImage shot = shoot("times_up", "times_up", [](const QImage& image) {
      return close_to(image.pixelColor(799, 599), kBlue, 8) &&
             count(image, QRect(380, 112, 32, 32), QColor(255, 226, 26), 40) > 300 &&
             count(image, QRect(107, 160, 586, 217), kWhite) > 1500;
    });
    for (QPoint corner : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599)})
      EXPECT_TRUE(close_to(shot.pixelColor(corner), kBlue, 8))
          << "times_up at " << corner.x() << "," << corner.y();
    // The smiling face at 379.5, 111.8 pixels; its yellow middle.
    EXPECT_GT(count(shot, QRect(380, 112, 32, 32), QColor(255, 226, 26), 40), 300);
    EXPECT_GT(count(shot, QRect(107, 160, 586, 217), kWhite), 1500) << "the thanks";
    EXPECT_GT(count(shot, QRect(160, 383, 481, 25), kWhite), 100) << "the notice line";
    // Nothing drawn left of the centred thanks.
    EXPECT_EQ(count(shot, QRect(0, 160, 100, 217), kWhite), 0);
  }
  {
    const QImage shot = shoot("no_grace", "no_grace", [](const QImage& image) {
      return close_to(image.pixelColor(799, 599), kBlue, 8) &&
             count(image, QRect(0, 0, 489, 41), kWhite) > 150 &&
             count(image, QRect(382, 112, 32, 32), QColor(47, 168, 58), 40) > 20 &&
             count(image, QRect(171, 160, 458, 275), kWhite) > 2000;
    });
    for (QPoint corner : {QPoint(799, 0), QPoint(0, 599), QPoint(799, 599)})
      EXPECT_TRUE(close_to(shot.pixelColor(corner), kBlue, 8))
          << "no_grace at " << corner.x() << "," << corner.y();
    EXPECT_GT(count(shot, QRect(0, 0, 489, 41), kWhite), 150) << "the venue line, top left";
    EXPECT_GT(count(shot, QRect(382, 112, 32, 32), QColor(47, 168, 58), 40), 20) << "the globe";
    EXPECT_GT(count(shot, QRect(171, 160, 458, 275), kWhite), 2000) << "the welcome";
  }
}

TEST_F(Screenshots, PasswordLabelShowsItsWholeCaption) {
  Form& password = (*forms)["password"];
  password.load();
  QLabel* label = real->host().window(password)->findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  // 185 x 17 pixels on screen where the window manager put the window: the
  // caption on one line, its last word at the right end.
  QRect box, end;
  const QImage shot = shoot("password", "password", [&](const QImage& image) {
    box = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
    end = QRect(box.left() + 160, box.top(), box.width() - 160, box.height());
    return count(image, box, kWhite, 80) > 150 && count(image, end, kWhite, 80) > 10;
  });
  EXPECT_EQ(box.size(), QSize(185, 17));
  EXPECT_GT(count(shot, box, kWhite, 80), 150) << "the caption";
  EXPECT_GT(count(shot, end, kWhite, 80), 10) << "\"down\" at the end of the line";
}

}  // namespace
}  // namespace kiosk
