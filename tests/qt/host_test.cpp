// The real window host and event loop on Qt's offscreen platform: geometry,
// colours, texts, flags, events into the model, timers and the sleeping yield.

#include "platform/qt/host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/qt/fonts.h"
#include "tests/qt/null_platform.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

// Exit status of the program when it ends through the platform.
int end_status = 0;

class TestSystem : public NullSystem {
 public:
  [[noreturn]] void end_program() override {
    std::fflush(nullptr);
    std::_Exit(end_status);
  }
};

ControlDesign control(const std::string& name, ControlKind kind, float left, float top, float width,
                      float height) {
  return {.name = name, .kind = kind, .left = left, .top = top, .width = width, .height = height};
}

FormDesign window_design(const std::string& caption, BorderStyle border, float left, float top,
                         float width, float height) {
  return {.caption = caption,
          .border = border,
          .client_left = left,
          .client_top = top,
          .client_width = width,
          .client_height = height};
}

// The timer window as designed: its client area lies at 4, 441 and is 131 by
// 35 pixels; the button lies below it.
FormDesign timer_window() {
  FormDesign d = window_design("Time Left", BorderStyle::fixed_single, 60, 6615, 1965, 525);
  d.close_box = false;
  d.back_color = 0x00FF0000;
  d.icon = "fuel_pump.svg";
  ControlDesign picture = control("Picture1", ControlKind::picture_box, 0, 0, 615, 855);
  picture.back_color = 0x00FF0000;
  picture.picture = "stopwatch.svg";
  picture.tab_index = 0;
  ControlDesign time_left = control("time_left", ControlKind::label, 720, 0, 1215, 375);
  time_left.caption = "00:00:00";
  time_left.fore_color = 0x000000FF;
  time_left.transparent = true;
  time_left.font = Font{"MS Sans Serif", 13.5f, true};
  time_left.tab_index = 1;
  ControlDesign hide = control("Command1", ControlKind::button, 120, 1440, 495, 255);
  hide.caption = "Hide";
  hide.tab_index = 4;
  d.controls = {picture, time_left, hide};
  return d;
}

class HostTest : public ::testing::Test, public NullPlatform<TestSystem> {
 protected:
  TestForm& add(const std::string& name, FormDesign design) {
    return forms.add<TestForm>(name, std::move(design));
  }
  QWidget* window(Form& form) { return host.window(form); }
  template <class W>
  W* find(Form& form, const char* name) {
    QWidget* w = host.window(form);
    return w ? w->findChild<W*>(name) : nullptr;
  }
  static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }
  // A control's place in its top-level window.
  static QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  }
  static bool same_face(const QFont& a, const QFont& b) {
    return a.family() == b.family() && a.bold() == b.bold();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Pressed at `at`, released at `off` (the same place unless given).
  static void click(QWidget* w, QPoint at, std::optional<QPoint> off = std::nullopt) {
    const QPoint up = off.value_or(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, up, w->mapToGlobal(up), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  static void key(QWidget* w, Qt::Key k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
};

TEST_F(HostTest, TwipsBecomePixelsAtFifteenToOne) {
  TestForm& pail = add("pail", timer_window());
  pail.show();
  QWidget* w = window(pail);
  ASSERT_NE(w, nullptr);
  // The host draws the frame of a window without a control box: the client
  // area (4, 441; 131 by 35) lies 3 pixels inside the border and below a
  // 19-pixel title bar.
  EXPECT_EQ(w->geometry(), QRect(1, 419, 137, 60));
  EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed border cannot be sized";
  EXPECT_EQ(in_window(find<QLabel>(pail, "time_left")), QRect(51, 22, 81, 25));
  EXPECT_EQ(in_window(find<QPushButton>(pail, "Command1")), QRect(11, 118, 33, 17));

  // The model moves the frame; the client area follows.
  pail.set_left(pail.left() + 150);
  pail.set_top(pail.top() - 30);
  EXPECT_EQ(w->geometry(), QRect(11, 417, 137, 60));
  pail.control("time_left").set_left(900);
  EXPECT_EQ(in_window(find<QLabel>(pail, "time_left")), QRect(63, 22, 81, 25));

  EXPECT_EQ(host.screen_width(), screen().width() * 15.0f);
  EXPECT_EQ(host.screen_height(), screen().height() * 15.0f);

  // A borderless maximized window covers the screen, loaded at whatever size.
  FormDesign full_screen = window_design("", BorderStyle::none, 0, 0, 0, 0);
  full_screen.show_in_taskbar = false;
  full_screen.window_state = WindowState::maximized;
  TestForm& full = add("full", full_screen);
  full.show();
  EXPECT_EQ(window(full)->geometry(), screen());
}

TEST_F(HostTest, LabelsDrawTheirTextsAndColours) {
  FormDesign design = timer_window();
  ControlDesign venue_design = control("venue", ControlKind::label, 0, 900, 1500, 300);
  venue_design.caption = "<b>Brought to you</b>";
  venue_design.fore_color = 0x00FFFFFF;
  venue_design.back_color = 0x00000080;
  venue_design.alignment = Alignment::center;
  design.controls.push_back(venue_design);
  design.client_height = 1500;
  TestForm& form = add("pail", design);
  form.show();
  QLabel* time_left = find<QLabel>(form, "time_left");
  QLabel* venue = find<QLabel>(form, "venue");

  EXPECT_EQ(time_left->text(), "00:00:00");
  EXPECT_EQ(time_left->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_FALSE(time_left->autoFillBackground());
  // Its own face; a label without one takes the window's (drawn smaller when
  // the caption would not fit).
  EXPECT_TRUE(same_face(time_left->font(), qt_font(Font{"MS Sans Serif", 13.5f, true})));
  EXPECT_TRUE(same_face(venue->font(), qt_font(design.font)));
  EXPECT_EQ(venue->text(), "<b>Brought to you</b>") << "captions are plain text";
  EXPECT_EQ(venue->textFormat(), Qt::PlainText);
  EXPECT_TRUE(venue->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(venue->wordWrap()) << "a label of fixed size wraps within its box";

  // What is drawn: blue window, red text on it, the opaque label's own colour.
  auto count = [](const QImage& image, QRect area, auto match) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += match(image.pixelColor(x, y));
    return n;
  };
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  auto green = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
  QImage image = window(form)->grab().toImage();
  EXPECT_EQ(image.pixelColor(130, 30), QColor(0, 0, 255));
  EXPECT_GT(count(image, in_window(time_left), red), 20);
  EXPECT_EQ(image.pixelColor(in_window(venue).bottomRight()), QColor(128, 0, 0));

  // The countdown rewrites the caption and the colour.
  form.control("time_left").set_caption("00:09:59");
  form.control("time_left").set_fore_color(0x0000FF00);
  EXPECT_EQ(time_left->text(), "00:09:59");
  image = window(form)->grab().toImage();
  EXPECT_EQ(count(image, in_window(time_left), red), 0);
  EXPECT_GT(count(image, in_window(time_left), green), 20);

  // The stopwatch is drawn at the picture box's top-left corner.
  const QRect stopwatch(in_window(find<QWidget>(form, "Picture1")).topLeft(), QSize(32, 32));
  EXPECT_GT(count(image, stopwatch, [](QColor c) { return c != QColor(0, 0, 255); }), 100);
}

TEST_F(HostTest, WindowFlagsFollowTheBorderStyle) {
  struct Case {
    const char* name;
    BorderStyle border;
    bool close_box;
    Qt::WindowFlags present, absent;
    bool fixed_size;
    QRect geometry;
  };
  // A title bar without a control box is drawn by the host, outside the
  // window manager.
  const Case cases[] = {
      {"fixed_no_close", BorderStyle::fixed_single, false,
       Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint,
       Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowTitleHint, true,
       QRect(97, 78, 206, 125)},
      {"fixed_close", BorderStyle::fixed_single, true,
       Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
       Qt::WindowMinMaxButtonsHint | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint, true,
       QRect(100, 100, 200, 100)},
      {"borderless", BorderStyle::none, false, Qt::FramelessWindowHint,
       Qt::WindowTitleHint | Qt::X11BypassWindowManagerHint, true, QRect(100, 100, 200, 100)},
      {"sizable_close", BorderStyle::sizable, true, Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
       Qt::WindowMinMaxButtonsHint | Qt::FramelessWindowHint, false, QRect(100, 100, 200, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormDesign design = window_design(c.name, c.border, 1500, 1500, 3000, 1500);
    design.close_box = c.close_box;
    TestForm& form = add(c.name, design);
    form.show();
    QWidget* w = window(form);
    EXPECT_EQ(w->windowFlags() & c.present, c.present);
    EXPECT_EQ(w->windowFlags() & c.absent, Qt::WindowFlags());
    EXPECT_EQ(w->minimumSize() == w->maximumSize(), c.fixed_size);
    EXPECT_EQ(w->geometry(), c.geometry);
    EXPECT_EQ(w->windowTitle(), c.name);
  }
}

TEST_F(HostTest, ShowHideMinimizeAndTopmost) {
  TestForm& pail = add("pail", timer_window());
  pail.load();
  QWidget* w = window(pail);
  EXPECT_FALSE(w->isVisible()) << "invisible after a load";
  EXPECT_FALSE(w->windowIcon().isNull());
  pail.show();
  EXPECT_TRUE(w->isVisible());
  pail.set_caption("00:04:59");
  EXPECT_EQ(w->windowTitle(), "00:04:59");

  pail.set_topmost();
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->isVisible()) << "made topmost in place";
  EXPECT_EQ(w->geometry(), QRect(1, 419, 137, 60));

  // No window manager minimizes a window that the host draws: minimized, it
  // is off the screen until it is restored.
  pail.set_window_state(WindowState::minimized);
  EXPECT_FALSE(w->isVisible());
  pail.hide();
  pail.show();  // shown again, still minimized
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(pail.visible());
  pail.set_window_state(WindowState::normal);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);

  // A window with a frame of the window manager: the user restores it from
  // the taskbar, and later shows keep it restored.
  FormDesign framed = window_design("Framed", BorderStyle::fixed_single, 1500, 1500, 3000, 1500);
  framed.min_button = true;
  TestForm& form = add("framed", framed);
  form.show();
  QWidget* f = window(form);
  form.set_window_state(WindowState::minimized);
  EXPECT_TRUE(f->isMinimized());
  form.hide();
  form.show();
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->isMinimized());
  f->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(form.window_state(), WindowState::normal);
  form.hide();
  form.show();
  EXPECT_FALSE(f->isMinimized());
  f->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(form.window_state(), WindowState::minimized);
}

// The visible taskbar buttons, from the left.
std::vector<QWidget*> taskbar_buttons() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "taskbar_button" && w->isVisible()) out.push_back(w);
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  return out;
}

// A minimized window that the host draws leaves its taskbar button on screen:
// the window's icon and caption, never focused, and a click restores the window.
TEST_F(HostTest, AMinimizedHostDrawnWindowLeavesATaskbarButtonThatRestoresIt) {
  TestForm& pail = add("pail", timer_window());
  pail.show();
  pail.set_caption("Time Left 00:04:59");
  EXPECT_TRUE(taskbar_buttons().empty()) << "a button beside a window on screen";
  pail.set_window_state(WindowState::minimized);
  EXPECT_FALSE(window(pail)->isVisible());
  std::vector<QWidget*> buttons = taskbar_buttons();
  ASSERT_EQ(buttons.size(), 1u) << "the minimized window left nothing on screen";
  QWidget* button = buttons[0];
  EXPECT_EQ(button->windowTitle(), "Time Left 00:04:59");
  EXPECT_EQ(button->geometry(), QRect(2, screen().height() - 24, 160, 22)) << "the bottom edge";
  EXPECT_EQ(button->windowFlags() & (Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
            Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
  EXPECT_FALSE(button->windowIcon().isNull());

  // Drawn: the red fuel pump at the left, the caption in black beside it.
  auto count = [](const QImage& image, QRect area, auto match) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += match(image.pixelColor(x, y));
    return n;
  };
  auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
  auto dark = [](QColor c) { return c.lightness() < 60; };
  const QRect icon(4, 3, 16, 16), text(24, 2, 130, 18);
  QImage image = button->grab().toImage();
  EXPECT_GT(count(image, icon, red), 20) << "no icon";
  EXPECT_GT(count(image, text, dark), 40) << "no caption";

  // The countdown goes on writing the caption: the button follows.
  pail.set_caption("Time Left 00:04:58");
  EXPECT_EQ(button->windowTitle(), "Time Left 00:04:58");
  EXPECT_NE(button->grab().toImage().copy(text), image.copy(text)) << "the old caption is drawn";

  // Hidden and shown again (the next session): still minimized, still the button.
  pail.hide();
  EXPECT_TRUE(taskbar_buttons().empty()) << "a hidden window keeps its button";
  pail.show();
  EXPECT_FALSE(window(pail)->isVisible());
  EXPECT_EQ(taskbar_buttons(), std::vector<QWidget*>{button});

  // A release off the button is no click; a click restores the window.
  click(button, QPoint(80, 11), QPoint(80, 40));
  EXPECT_EQ(pail.window_state(), WindowState::minimized) << "released off the button";
  click(button, QPoint(80, 11));
  EXPECT_EQ(pail.window_state(), WindowState::normal);
  EXPECT_TRUE(window(pail)->isVisible());
  EXPECT_EQ(window(pail)->geometry(), QRect(1, 419, 137, 60)) << "back at its place";
  EXPECT_TRUE(taskbar_buttons().empty()) << "the button stays beside the restored window";

  // Buttons stand side by side in the order they came; the first to go
  // leaves its place to the next. A window without a taskbar button in its
  // design, or one that the window manager frames, leaves none of its own.
  FormDesign notice = timer_window();
  notice.caption = "Warning";
  TestForm& warn = add("warn", notice);
  FormDesign no_button = timer_window();
  no_button.show_in_taskbar = false;
  TestForm& bare = add("bare", no_button);
  FormDesign framed = timer_window();
  framed.close_box = true;
  framed.min_button = true;
  TestForm& managed = add("managed", framed);
  for (TestForm* f : {&pail, &warn, &bare, &managed}) {
    f->show();
    f->set_window_state(WindowState::minimized);
  }
  buttons = taskbar_buttons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->windowTitle(), "Time Left 00:04:58");
  EXPECT_EQ(buttons[1]->windowTitle(), "Warning");
  EXPECT_EQ(buttons[1]->geometry(), QRect(164, screen().height() - 24, 160, 22));
  pail.unload();
  buttons = taskbar_buttons();
  ASSERT_EQ(buttons.size(), 1u) << "an unloaded window keeps its button";
  EXPECT_EQ(buttons[0]->windowTitle(), "Warning");
  EXPECT_EQ(buttons[0]->x(), 2);
}

TEST_F(HostTest, PicturesAndButtonsRunTheirClickHandlers) {
  int picture_clicks = 0, button_clicks = 0;
  FormDesign design = timer_window();
  design.controls[0].on_click = [&] { ++picture_clicks; };
  design.controls[2].on_click = [&] { ++button_clicks; };
  ControlDesign image = control("Image1", ControlKind::image, 1500, 0, 480, 480);
  image.picture = "missing.svg";
  image.on_click = [&] { picture_clicks += 10; };
  design.controls.push_back(image);
  TestForm& pail = add("pail", design);
  pail.show();
  settle();

  QWidget* picture = find<QWidget>(pail, "Picture1");
  click(picture, QPoint(5, 5));
  EXPECT_EQ(picture_clicks, 1);
  click(picture, QPoint(-5, 5));  // released outside: no click
  EXPECT_EQ(picture_clicks, 1);
  click(find<QWidget>(pail, "Image1"), QPoint(5, 5));  // a missing picture draws nothing
  EXPECT_EQ(picture_clicks, 11);

  // The button lies below the client area: the keyboard still reaches it.
  QWidget* w = window(pail);
  QPushButton* hide = find<QPushButton>(pail, "Command1");
  EXPECT_NE(hide->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_EQ(w->focusWidget(), picture) << "focus starts on the first control in tab order";
  key(picture, Qt::Key_Tab);
  EXPECT_EQ(w->focusWidget(), hide);
  key(hide, Qt::Key_Space, " ");
  EXPECT_EQ(button_clicks, 1);
  key(hide, Qt::Key_Return);
  EXPECT_EQ(button_clicks, 2);
}

TEST_F(HostTest, AHandlerMayUnloadItsOwnWindow) {
  FormDesign design = timer_window();
  TestForm* self = nullptr;
  design.controls[0].on_click = [&] { self->unload(); };
  TestForm& form = add("screen", design);
  self = &form;
  form.show();
  QPointer<QWidget> old_window = window(form);
  click(find<QWidget>(form, "Picture1"), QPoint(5, 5));
  EXPECT_FALSE(form.loaded());
  EXPECT_EQ(window(form), nullptr);
  ASSERT_FALSE(old_window.isNull()) << "still inside its own event";
  EXPECT_FALSE(old_window->isVisible());
  settle();
  EXPECT_TRUE(old_window.isNull()) << "deleted once its event is over";

  // A fresh load is a fresh window with the design's values.
  form.load();
  EXPECT_NE(window(form), nullptr);
  EXPECT_EQ(find<QLabel>(form, "time_left")->text(), "00:00:00");
}

TEST_F(HostTest, TypingRaisesTheTextBoxChange) {
  std::vector<std::string> seen;
  TestForm* self = nullptr;
  FormDesign design = window_design("password", BorderStyle::sizable, 6030, 6045, 3525, 1095);
  ControlDesign text = control("Text1", ControlKind::text_box, 360, 480, 2775, 375);
  text.password_char = '*';
  text.on_change = [&] { seen.push_back(self->control("Text1").text()); };
  design.controls = {text};
  TestForm& form = add("password", design);
  self = &form;
  form.show();
  settle();
  auto* edit = find<QLineEdit>(form, "Text1");
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '*');
  EXPECT_EQ(window(form)->focusWidget(), edit);

  key(edit, Qt::Key_G, "g");
  key(edit, Qt::Key_A, "a");
  key(edit, Qt::Key_Backspace);
  key(edit, Qt::Key_O, "o");
  EXPECT_EQ(seen, (std::vector<std::string>{"g", "ga", "g", "go"}));
  EXPECT_EQ(form.control("Text1").text(), "go");
  EXPECT_EQ(edit->displayText(), "**");

  // The model's own change shows and raises the event once.
  form.control("Text1").set_text("");
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(HostTest, WindowTimersTickThroughTheRealYield) {
  int ticks = 0;
  FormDesign design;
  ControlDesign timer = control("Timer1", ControlKind::timer, 0, 0, 0, 0);
  timer.interval_ms = 100;
  timer.on_timer = [&] { ++ticks; };
  design.controls = {timer};
  TestForm& form = add("timed", design);
  form.load();  // hidden windows' timers tick too
  const auto start = std::chrono::steady_clock::now();
  while (ticks < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    loop.yield();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ticks, 10);
  // Never faster than its interval, however late a tick came: ten take a second.
  EXPECT_GE(elapsed, std::chrono::milliseconds(990));

  form.control("Timer1").set_enabled(false);
  const int before = ticks;
  loop.yield();
  EXPECT_EQ(ticks, before);
}

TEST_F(HostTest, YieldSleepsUntilTheNextSecond) {
  TestForm& pail = add("pail", timer_window());
  pail.show();
  settle();
  window(pail)->grab();  // fonts and pictures loaded before the measure
  using std::chrono::steady_clock;
  auto cpu_seconds = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
  const double cpu_start = cpu_seconds();
  const auto start = steady_clock::now();
  int yields = 0;
  steady_clock::duration longest{};
  while (steady_clock::now() - start < std::chrono::milliseconds(2200)) {
    const auto before = steady_clock::now();
    loop.yield();
    longest = std::max(longest, steady_clock::now() - before);
    ++yields;
  }
  const double wall = std::chrono::duration<double>(steady_clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_start;
  EXPECT_LT(cpu, 0.1 * wall) << "cpu " << cpu << " s in " << wall << " s";
  EXPECT_LT(yields, 40) << "a spinning loop yields thousands of times";
  // A yield that slept through a whole second would take two; the margin is
  // for a loaded machine.
  EXPECT_LT(longest, std::chrono::milliseconds(1900)) << "every whole second wakes the loop";
}

// Presses OK on the failure message once it shows, as the operator would.
// Returns what it saw: the visible message's text, "" while none showed.
std::shared_ptr<QString> acknowledge_failure_when_shown() {
  auto seen = std::make_shared<QString>();
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, seen, ticks = 0]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (++ticks > 1500) {  // 30 s: whatever is modal goes, so the test ends
      poll->deleteLater();
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    if (!box || !box->isVisible()) return;
    *seen = box->text();
    if (!(box->windowFlags() & Qt::WindowStaysOnTopHint)) *seen += " (not on top)";
    poll->deleteLater();
    box->button(QMessageBox::Ok)->click();
  });
  poll->start(20);
  return seen;
}

TEST_F(HostTest, AFailureStaysOnScreenUntilTheOperatorClosesIt) {
  std::shared_ptr<QString> seen = acknowledge_failure_when_shown();
  host.report_failure("The kiosk stopped: disk full");
  // Only the operator's OK lets the program go on to its end.
  EXPECT_EQ(*seen, "The kiosk stopped: disk full");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostTest, ClosingAWindowUnloadsIt) {
  int unloads = 0;
  TestForm& form =
      add("password", window_design("password", BorderStyle::sizable, 1500, 1500, 3000, 1500));
  form.on_unload = [&] { ++unloads; };
  form.show();
  QPointer<QWidget> w = window(form);
  EXPECT_FALSE(w->close()) << "the model decides";
  EXPECT_EQ(unloads, 1);
  EXPECT_FALSE(form.loaded());
  settle();
  EXPECT_TRUE(w.isNull());
}

using HostDeathTest = HostTest;

// A close request (the window manager's, or any program's WM_DELETE_WINDOW)
// to a window designed without a close box is refused.
TEST_F(HostTest, AWindowWithoutACloseBoxRefusesToClose) {
  int unloads = 0;
  TestForm& pail = add("pail", timer_window());
  pail.on_unload = [&] { ++unloads; };
  FormDesign full_screen = window_design("", BorderStyle::none, 0, 0, 0, 0);
  full_screen.close_box = false;
  TestForm& full = add("full", full_screen);
  full.on_unload = [&] { ++unloads; };
  pail.show();
  full.show();
  EXPECT_FALSE(window(pail)->close());
  EXPECT_FALSE(window(full)->close());
  settle();
  EXPECT_EQ(unloads, 0);
  EXPECT_TRUE(pail.loaded() && pail.visible());
  EXPECT_TRUE(full.loaded() && full.visible());
}

TEST_F(HostDeathTest, ClosingTheMainWindowEndsTheProgramAfterItsUnload) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDesign design = timer_window();
  design.close_box = true;
  TestForm& pail = add("pail", design);
  pail.on_unload = [&] {
    std::fprintf(stderr, "fresh copy started\n");
    end_status = 7;
  };
  pail.show();
  EXPECT_EXIT(window(pail)->close(), ::testing::ExitedWithCode(7), "fresh copy started");
}

TEST_F(HostDeathTest, AFailureInAHandlerIsReportedAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> handler;
    const char* message;
  };
  const Case cases[] = {
      {"platform", [] { throw PlatformError("port gone"); }, "The kiosk stopped: port gone"},
      {"other", [] { throw std::logic_error("no control X"); }, "The kiosk stopped: no control X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormDesign design = timer_window();
    design.controls[0].on_click = c.handler;
    TestForm& form = add(c.name, design);
    form.show();
    end_status = 3;
    EXPECT_EXIT(
        {
          acknowledge_failure_when_shown();
          click(find<QWidget>(form, "Picture1"), QPoint(5, 5));
        },
        ::testing::ExitedWithCode(3), c.message);
  }
}

}  // namespace
}  // namespace kiosk
