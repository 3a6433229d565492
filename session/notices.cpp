#include "session/notices.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/errors.h"

namespace kiosk {

namespace {

constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Outer size of `warn` and `no_bills`, border and title bar included.
constexpr float kNoticeWidth = 7530;
constexpr float kNoticeHeight = 1470;

// Design place of a small notice: centred on an 800 x 600 screen. The load
// handler centres it again on the screen at hand.
FormDesign small_notice(std::string caption, uint32_t back_color) {
  FormDesign d;
  d.caption = std::move(caption);
  d.border = BorderStyle::fixed_single;
  d.close_box = false;
  d.show_in_taskbar = true;
  d.client_width = kNoticeWidth - 2 * kFrameBorder;
  d.client_height = kNoticeHeight - kCaptionHeight - 2 * kFrameBorder;
  d.client_left = 2235 + kFrameBorder;
  d.client_top = 3765 + kFrameBorder + kCaptionHeight;
  d.back_color = back_color;
  return d;
}

FormDesign full_screen_notice(std::string caption) {
  FormDesign d;
  d.caption = std::move(caption);
  d.border = BorderStyle::none;
  d.close_box = false;
  d.show_in_taskbar = false;
  d.window_state = WindowState::maximized;
  d.back_color = kBlue;
  return d;
}

ControlDesign label(std::string name, float left, float top, float width, float height,
                    std::string caption, std::optional<Font> font, int tab_index) {
  return wrapped_label(std::move(name), left, top, width, height, std::move(caption), kWhite,
                       std::move(font), Alignment::center, tab_index);
}

ControlDesign picture(std::string name, ControlKind kind, float left, float top, float width,
                      float height, std::string file, int tab_index) {
  ControlDesign c;
  c.name = std::move(name);
  c.kind = kind;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  if (kind == ControlKind::picture_box) c.back_color = kBlue;  // images are transparent
  c.picture = std::move(file);
  c.tab_index = tab_index;
  return c;
}

const Font kNoticeFont{"MS Sans Serif", 13.5f, true};

// The four steps that size `warn` and `no_bills` and centre them on the
// screen; each reads back what the step before it set.
void set_notice_width(Form& f) { f.set_width(kNoticeWidth); }
void set_notice_height(Form& f) { f.set_height(kNoticeHeight); }
void centre_left(Form& f) { f.set_left((f.screen_width() - f.width()) / 2); }
void centre_top(Form& f) { f.set_top((f.screen_height() - f.height()) / 2); }

}  // namespace

// ---- warn --------------------------------------------------------------------

FormDesign Warn::design() {
  FormDesign d = small_notice("Warning", kBlue);
  d.icon = "dynamite.svg";
  d.controls = {
      picture("Image1", ControlKind::image, 240, 120, 480, 480, "dynamite.svg", 0),
      label("Label1", 960, 0, 6255, 855,
            "You only have a minute remaining.  Please insert additional dollar bills now!",
            kNoticeFont, 1),
  };
  return d;
}

// Failures go to the platform.
void Warn::form_load() {
  set_notice_width(*this);
  set_notice_height(*this);
  centre_left(*this);
  centre_top(*this);
}

// ---- no_bills ----------------------------------------------------------------

FormDesign NoBills::design() {
  FormDesign d = small_notice("NO MORE BILLS 'TIL NEXT TIME PLEASE!", kRed);
  d.controls = {
      label("Label1", 960, 120, 6255, 855,
            "Please don't insert any more bills right now!  I'm getting ready to end this "
            "session.",
            kNoticeFont, 0),
      picture("Image1", ControlKind::image, 240, 240, 480, 480, "face_straight.svg", 1),
  };
  return d;
}

// Each step is skipped when it fails; the beep sounds even when sizing failed.
void NoBills::form_load() {
  skip_on_failure([&] { set_notice_width(*this); });
  skip_on_failure([&] { set_notice_height(*this); });
  skip_on_failure([&] { centre_left(*this); });
  skip_on_failure([&] { centre_top(*this); });
  skip_on_failure([&] { platform().system.beep(); });
}

// ---- times_up ----------------------------------------------------------------

FormDesign TimesUp::design() {
  FormDesign d = full_screen_notice("Time's up....");
  d.font = Font{"MS Sans Serif", 8.25f, true};
  ControlDesign picture1 =
      picture("Picture1", ControlKind::picture_box, 5692, 1677, 615, 615, "face_smile.svg", 0);
  picture1.on_click = [this] { Picture1_Click(); };
  ControlDesign label2 =
      label("Label2", 2392, 5747, 7215, 375,
            "Pail Timer 1.0: pay-as-you-go session timing for Internet kiosks.", std::nullopt, 2);
  label2.transparent = false;
  label2.back_color = kBlue;
  label2.word_wrap = false;
  d.controls = {
      std::move(picture1),
      label("Label1", 1605, 2392, 8790, 3255,
            "Thank you !  We hope you enjoyed your time.  Please be patient while we reset the "
            "system.  Pail Timer 1.0",
            Font{"MS Sans Serif", 24, true}, 1),
      std::move(label2),
  };
  return d;
}

// Centres the smiling face at one fifth of the free height and stacks the two
// labels below it. Each step is skipped when it fails.
void TimesUp::form_load() {
  Control& picture1 = control("Picture1");
  Control& label1 = control("Label1");
  Control& label2 = control("Label2");
  skip_on_failure([&] { picture1.set_width(615); });
  skip_on_failure([&] { picture1.set_height(615); });
  skip_on_failure([&] { picture1.set_left((screen_width() - picture1.width()) / 2); });
  skip_on_failure([&] { picture1.set_top((screen_height() - picture1.height()) / 5); });
  skip_on_failure([&] { label1.set_width(8790); });
  skip_on_failure([&] { label1.set_height(3255); });
  skip_on_failure([&] { label1.set_left((screen_width() - label1.width()) / 2); });
  skip_on_failure([&] { label1.set_top(picture1.top() + picture1.height() + 100); });
  skip_on_failure([&] { label2.set_width(7215); });
  skip_on_failure([&] { label2.set_height(375); });
  skip_on_failure([&] { label2.set_left((screen_width() - label2.width()) / 2); });
  skip_on_failure([&] { label2.set_top(label1.top() + label1.height() + 100); });
}

// The operator's way out: opens the password window.
void TimesUp::Picture1_Click() { forms()["password"].show(); }

// ---- no_grace ----------------------------------------------------------------

FormDesign NoGrace::design() {
  FormDesign d = full_screen_notice("Insert Bills to get started");
  ControlDesign picture1 =
      picture("Picture1", ControlKind::picture_box, 5730, 1677, 540, 615, "globe.svg", 0);
  picture1.on_click = [this] { Picture1_Click(); };
  ControlDesign label2 = label("Label2", 0, 0, 7335, 615, "Brought to you by:  Hollimere",
                               Font{"Century Gothic", 18, false}, 1);
  label2.transparent = false;
  label2.back_color = kBlue;
  label2.word_wrap = false;
  d.controls = {
      std::move(picture1),
      std::move(label2),
      label("Label1", 2565, 2392, 6870, 4125,
            "Welcome! You are on your way to the fun and adventure of the Internet.  Please "
            "insert a $1, $2, $5 or $10 bill to get started.  Once started, you can insert "
            "more bills at any time to extend your session.",
            Font{"Comic Sans MS", 20.25f, true}, 2),
  };
  return d;
}

// Centres the globe and the welcome text; the venue line stays at the
// top-left corner. Failures go to the platform.
void NoGrace::form_load() {
  Control& picture1 = control("Picture1");
  Control& label1 = control("Label1");
  picture1.set_width(540);
  picture1.set_height(615);
  picture1.set_left((screen_width() - picture1.width()) / 2);
  picture1.set_top((screen_height() - picture1.height()) / 5);
  label1.set_width(6870);
  label1.set_height(4125);
  label1.set_left((screen_width() - label1.width()) / 2);
  label1.set_top(picture1.top() + picture1.height() + 100);
}

// The operator's way out: opens the password window.
void NoGrace::Picture1_Click() { forms()["password"].show(); }

}  // namespace kiosk
