/*
 * Builds the session's four notice windows from designs and lays them out again when each loads.
 * The two small notices share one frame through small_notice and are sized and centred by four
 * shared steps that must run in order, because the centring reads the width and height just set.
 * The two full-screen windows centre a picture at one fifth of the free height, stack their text
 * below it, and open the password window when the picture is clicked. In warn and no_grace a
 * throwing step ends the load; no_bills and times_up skip it and go on.
 */
#include "session/notices.h"

#include <string>

#include "platform/errors.h"

namespace kiosk {

namespace {

// Outer size of `warn` and `no_bills`, border and title bar included.
constexpr float kNoticeWidth = 7530;
constexpr float kNoticeHeight = 1470;

// Design place of a small notice: centred on an 800 x 600 screen. The load
// handler centres it again on the screen at hand. `d` gives the caption, back
// colour, icon and controls.
FormDesign small_notice(FormDesign d) {
  // Fixed frame and no close box; run_countdown, count_dollar and clean_up_session show and hide
  // these notices.
  d.border = BorderStyle::fixed_single;
  d.close_box = false;
  d.show_in_taskbar = true;
  // The design gives the client area, so the frame border is added to the outer corner, and at the
  // top the caption bar too; 2235 = (12000 - 7530) / 2 and 3765 = (9000 - 1470) / 2 centre that
  // outer corner in a 12000 by 9000 area.
  d.client_left = 2235 + kFrameBorder;
  d.client_top = 3765 + kFrameBorder + kCaptionHeight;
  // The outer size less a border on each side, and less the caption bar in height, so the client
  // area fills the same 7530 by 1470 outer size that the load handler sets again.
  d.client_width = kNoticeWidth - 2 * kFrameBorder;
  d.client_height = kNoticeHeight - kCaptionHeight - 2 * kFrameBorder;
  return d;
}

// One font for the message of both small notices, so their text matches.
const Font kNoticeFont{"MS Sans Serif", 13.5f, true};

// The four steps that size `warn` and `no_bills` and centre them on the
// screen; each reads back what the step before it set.
void set_notice_width(Form& f) { f.set_width(kNoticeWidth); }
void set_notice_height(Form& f) { f.set_height(kNoticeHeight); }
// Reads the width just set: on a screen 12000 wide, (12000 - 7530) / 2 = 2235. Run before
// set_notice_width, it would centre the old width.
void centre_left(Form& f) { f.set_left((f.screen_width() - f.width()) / 2); }
// Likewise for the height: (9000 - 1470) / 2 = 3765 on a screen 9000 high.
void centre_top(Form& f) { f.set_top((f.screen_height() - f.height()) / 2); }

}  // namespace

// ---- warn --------------------------------------------------------------------

FormDesign Warn::design() {
  // run_countdown shows this when fewer than 60 but at least 10 seconds are left, swaps it for
  // no_bills below 10 if it is showing, and hides it once min_seconds or more are left again.
  return small_notice(
      {.caption = "Warning",
       .back_color = palette::kBlue,
       .icon = "dynamite.svg",
       .controls = {
           {.name = "Image1",
            .kind = ControlKind::image,
            .left = 240,
            .top = 120,
            .width = 480,
            .height = 480,
            .picture = "dynamite.svg",
            .tab_index = 0},
           {.name = "Label1",
            .kind = ControlKind::label,
            .left = 960,
            .top = 0,
            .width = 6255,
            .height = 855,
            .caption =
                "You only have a minute remaining.  Please insert additional dollar bills now!",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = kNoticeFont,
            .alignment = Alignment::center,
            .word_wrap = true,
            .tab_index = 1},
       }});
}

// Failures go to the platform.
void Warn::form_load() {
  // A throwing step leaves the steps after it undone, so the notice keeps whatever size and place
  // it had.
  set_notice_width(*this);
  set_notice_height(*this);
  centre_left(*this);
  centre_top(*this);
}

// ---- no_bills ----------------------------------------------------------------

FormDesign NoBills::design() {
  // count_dollar hides this if a dollar still arrives while it shows, and clean_up_session hides
  // it at the end of a session.
  return small_notice(
      {.caption = "NO MORE BILLS 'TIL NEXT TIME PLEASE!",
       .back_color = palette::kRed,
       .controls = {
           {.name = "Label1",
            .kind = ControlKind::label,
            .left = 960,
            .top = 120,
            .width = 6255,
            .height = 855,
            .caption =
                "Please don't insert any more bills right now!  I'm getting ready to end this "
                "session.",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = kNoticeFont,
            .alignment = Alignment::center,
            .word_wrap = true,
            .tab_index = 0},
           {.name = "Image1",
            .kind = ControlKind::image,
            .left = 240,
            .top = 240,
            .width = 480,
            .height = 480,
            .picture = "face_straight.svg",
            .tab_index = 1},
       }});
}

// Each step is skipped when it fails; the beep sounds even when sizing failed.
void NoBills::form_load() {
  // Each step still reads what the earlier ones left: if the width step fails, centre_left centres
  // the width the window already has.
  skip_on_failure([&] { set_notice_width(*this); });
  skip_on_failure([&] { set_notice_height(*this); });
  skip_on_failure([&] { centre_left(*this); });
  skip_on_failure([&] { centre_top(*this); });
  skip_on_failure([&] { platform().system.beep(); });
}

// ---- times_up ----------------------------------------------------------------

FormDesign TimesUp::design() {
  // clean_up_session shows this first and hides it again as its last step.
  return full_screen(
      {.caption = "Time's up....",
       .back_color = palette::kBlue,
       .controls =
           {
               {.name = "Picture1",
                .kind = ControlKind::picture_box,
                .left = 5692,
                .top = 1677,
                .width = 615,
                .height = 615,
                .back_color = palette::kBlue,
                .picture = "face_smile.svg",
                .tab_index = 0,
                .on_click = [this] { Picture1_Click(); }},
               {.name = "Label1",
                .kind = ControlKind::label,
                .left = 1605,
                .top = 2392,
                .width = 8790,
                .height = 3255,
                .caption = "Thank you !  We hope you enjoyed your time.  Please be patient while "
                           "we reset the "
                           "system.  Pail Timer 1.0",
                .fore_color = palette::kWhite,
                .transparent = true,
                .font = Font{"MS Sans Serif", 24, true},
                .alignment = Alignment::center,
                .word_wrap = true,
                .tab_index = 1},
               {.name = "Label2",
                .kind = ControlKind::label,
                .left = 2392,
                .top = 5747,
                .width = 7215,
                .height = 375,
                .caption = "Pail Timer 1.0: pay-as-you-go session timing for Internet kiosks.",
                .fore_color = palette::kWhite,
                .back_color = palette::kBlue,
                .alignment = Alignment::center,
                .tab_index = 2},
           },
       .font = Font{"MS Sans Serif", 8.25f, true}});
}

// Centres the smiling face at one fifth of the free height and stacks the two
// labels below it. Each step is skipped when it fails.
void TimesUp::form_load() {
  // The design places equal what this computes on a 12000 by 9000 screen, so there the load moves
  // nothing.
  Control& picture1 = control("Picture1");
  Control& label1 = control("Label1");
  Control& label2 = control("Label2");
  // Size set again before centring, since the centring reads it back.
  skip_on_failure([&] { picture1.set_width(615); });
  skip_on_failure([&] { picture1.set_height(615); });
  // On a 12000 by 9000 screen the left is (12000 - 615) / 2, about 5692, and the top is (9000 -
  // 615) / 5 = 1677.
  skip_on_failure([&] { picture1.set_left((screen_width() - picture1.width()) / 2); });
  skip_on_failure([&] { picture1.set_top((screen_height() - picture1.height()) / 5); });
  skip_on_failure([&] { label1.set_width(8790); });
  skip_on_failure([&] { label1.set_height(3255); });
  skip_on_failure([&] { label1.set_left((screen_width() - label1.width()) / 2); });
  // Stacks 100 below the face, 1677 + 615 + 100 = 2392; if the face's steps failed, the label
  // follows the face wherever it is.
  skip_on_failure([&] { label1.set_top(picture1.top() + picture1.height() + 100); });
  skip_on_failure([&] { label2.set_width(7215); });
  skip_on_failure([&] { label2.set_height(375); });
  skip_on_failure([&] { label2.set_left((screen_width() - label2.width()) / 2); });
  // Below the first label: 2392 + 3255 + 100 = 5747, the design top again.
  skip_on_failure([&] { label2.set_top(label1.top() + label1.height() + 100); });
}

// The operator's way out: opens the password window.
void TimesUp::Picture1_Click() { forms()["password"].show(); }

// ---- no_grace ----------------------------------------------------------------

FormDesign NoGrace::design() {
  // wait_for_first_bill hides this once the first bill has bought time.
  return full_screen(
      {.caption = "Insert Bills to get started",
       .back_color = palette::kBlue,
       .controls = {
           {.name = "Picture1",
            .kind = ControlKind::picture_box,
            .left = 5730,
            .top = 1677,
            .width = 540,
            .height = 615,
            .back_color = palette::kBlue,
            .picture = "globe.svg",
            .tab_index = 0,
            .on_click = [this] { Picture1_Click(); }},
           {.name = "Label2",
            .kind = ControlKind::label,
            .left = 0,
            .top = 0,
            .width = 7335,
            .height = 615,
            .caption = "Brought to you by:  Hollimere",
            .fore_color = palette::kWhite,
            .back_color = palette::kBlue,
            .font = Font{"Century Gothic", 18, false},
            .alignment = Alignment::center,
            .tab_index = 1},
           {.name = "Label1",
            .kind = ControlKind::label,
            .left = 2565,
            .top = 2392,
            .width = 6870,
            .height = 4125,
            .caption =
                "Welcome! You are on your way to the fun and adventure of the Internet.  Please "
                "insert a $1, $2, $5 or $10 bill to get started.  Once started, you can insert "
                "more bills at any time to extend your session.",
            .fore_color = palette::kWhite,
            .transparent = true,
            .font = Font{"Comic Sans MS", 20.25f, true},
            .alignment = Alignment::center,
            .word_wrap = true,
            .tab_index = 2},
       }});
}

// Centres the globe and the welcome text; the venue line stays at the
// top-left corner. Failures go to the platform.
void NoGrace::form_load() {
  // Unlike times_up, a throwing step here ends the load and leaves the later steps undone.
  Control& picture1 = control("Picture1");
  Control& label1 = control("Label1");
  picture1.set_width(540);
  picture1.set_height(615);
  // On a 12000 by 9000 screen this gives (12000 - 540) / 2 = 5730 and (9000 - 615) / 5 = 1677, the
  // design place.
  picture1.set_left((screen_width() - picture1.width()) / 2);
  picture1.set_top((screen_height() - picture1.height()) / 5);
  label1.set_width(6870);
  label1.set_height(4125);
  // (12000 - 6870) / 2 = 2565, and the top below it is 1677 + 615 + 100 = 2392.
  label1.set_left((screen_width() - label1.width()) / 2);
  label1.set_top(picture1.top() + picture1.height() + 100);
}

// The operator's way out: opens the password window.
void NoGrace::Picture1_Click() { forms()["password"].show(); }

}  // namespace kiosk
