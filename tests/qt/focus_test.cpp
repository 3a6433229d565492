// Who gets the keyboard focus when the real host shows a window on an X
// display with a window manager (Xvfb with openbox): the window takes it
// when no other program's window has it, and never takes it from another
// program, also from one that focused its window after the show but before
// the window manager had put ours on screen. Without a display the tests are
// skipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/real_platform.h"

// X11 last: its macros clash with Qt's and gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/qt/support.h"

namespace kiosk {
namespace {

QApplication* app = nullptr;

// Another program: a plain X client with a window of its own.
class OtherProgram {
 public:
  OtherProgram() : display_(XOpenDisplay(nullptr)) {}
  ~OtherProgram() {
    if (display_) XCloseDisplay(display_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Maps its window, waits until it is on screen and gives it the focus.
  bool show_and_focus() {
    if (!display_) return false;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
    XStoreName(display_, window_, "other program");
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != MapNotify);
    // The window manager maps its frame around it: wait until it is viewable.
    QElapsedTimer t;
    t.start();
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(display_, window_, &attributes) &&
           attributes.map_state != IsViewable && t.elapsed() < 30000) {
      QThread::msleep(10);
    }
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return attributes.map_state == IsViewable;
  }
  ::Window window() const { return window_; }
  // The window that has the keyboard focus now.
  ::Window focus() const {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

class FocusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = x_app(); }

  void SetUp() override {
    if (!app) GTEST_SKIP() << "no X display: DISPLAY is not set";
    // Shares the display with the screenshot tests: one at a time.
    screen_lock = lock_screen();
    ASSERT_TRUE(screen_lock);
    real = std::make_unique<RealPlatform>();
    forms = std::make_unique<Forms>(real->platform());
    real->attach(*forms);
    forms->add<TestForm>("dialog", FormDesign{.caption = "Dialog",
                                              .client_left = 3000,
                                              .client_top = 3000,
                                              .client_width = 3000,
                                              .client_height = 1500});
    // A larger window of ours over the dialog.
    forms->add<TestForm>("cover", FormDesign{.caption = "Cover",
                                             .client_left = 1500,
                                             .client_top = 1500,
                                             .client_width = 7500,
                                             .client_height = 6000});
    // A full-screen window without a frame or a close box.
    forms->add<TestForm>("bare", FormDesign{.border = BorderStyle::none,
                                            .close_box = false,
                                            .show_in_taskbar = false,
                                            .client_width = 3000,
                                            .client_height = 3000});
    // A full-screen sign-on screen: it takes the focus whoever has it.
    forms->add<TestForm>("sign_on", FormDesign{.border = BorderStyle::none,
                                               .close_box = false,
                                               .show_in_taskbar = false,
                                               .always_takes_focus = true,
                                               .client_width = 9000,
                                               .client_height = 6000});
    // Nobody has the focus.
    XSetInputFocus(x(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x(), False);
  }

  void TearDown() override {
    if (forms) {
      (*forms)["dialog"].unload();
      (*forms)["sign_on"].unload();
    }
    settle(100);
  }

  static Display* x() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
  }

  // The dialog's own X window, once shown.
  ::Window dialog_window() {
    QWidget* w = real->host().window((*forms)["dialog"]);
    return w ? static_cast<::Window>(w->winId()) : 0;
  }

  // Runs the event loop until the dialog is on screen, then half a second
  // more for whatever focus change it would make.
  void wait_until_on_screen() {
    QWidget* w = real->host().window((*forms)["dialog"]);
    ASSERT_NE(w, nullptr);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && !(w->windowHandle() && w->windowHandle()->isExposed()))
      settle(20);
    ASSERT_TRUE(w->windowHandle()->isExposed()) << "the dialog never came on screen";
    settle(500);
  }

  std::unique_ptr<QLockFile> screen_lock;  // released last
  std::unique_ptr<RealPlatform> real;
  std::unique_ptr<Forms> forms;
};

TEST_F(FocusTest, AShownWindowTakesTheFocusWhenNoProgramHasIt) {
  (*forms)["dialog"].show();
  wait_until_on_screen();
  OtherProgram look;
  QElapsedTimer t;
  t.start();
  while (look.focus() != dialog_window() && t.elapsed() < 30000) settle(20);
  EXPECT_EQ(look.focus(), dialog_window());
}

TEST_F(FocusTest, AShownWindowLeavesTheFocusToAnotherProgram) {
  OtherProgram other;
  ASSERT_TRUE(other.show_and_focus());
  (*forms)["dialog"].show();
  wait_until_on_screen();
  EXPECT_EQ(other.focus(), other.window());
}

// The session program starts right after the timer window is shown and may
// put up its window before the window manager has mapped ours.
TEST_F(FocusTest, AProgramThatTookTheFocusWhileOurWindowCameUpKeepsIt) {
  OtherProgram other;
  (*forms)["dialog"].show();
  // Nothing of ours has been handled yet: our window is not on screen.
  ASSERT_TRUE(other.show_and_focus());
  wait_until_on_screen();
  EXPECT_EQ(other.focus(), other.window());
}

// A window designed to take the focus whoever has it takes it from another
// program when it is shown and when it is shown again, and gets it back when
// a window of ours in front of it goes, which the window manager would hand
// on to the other program.
TEST_F(FocusTest, AWindowDesignedToTakeTheFocusTakesItFromAnotherProgram) {
  Form& sign_on = (*forms)["sign_on"];
  QWidget* w = real->host().window(sign_on);
  auto mine = [&] { return static_cast<::Window>(w->winId()); };
  OtherProgram other;
  ASSERT_TRUE(other.show_and_focus());
  auto wait_focus = [&](::Window wanted) {
    QElapsedTimer t;
    t.start();
    while (other.focus() != wanted && t.elapsed() < 30000) settle(20);
    settle(300);
    return other.focus() == wanted;
  };

  sign_on.show();
  w = real->host().window(sign_on);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(wait_focus(mine())) << "not taken when shown";

  XSetInputFocus(x(), other.window(), RevertToParent, CurrentTime);
  XSync(x(), False);
  ASSERT_TRUE(wait_focus(other.window()));
  sign_on.show();
  EXPECT_TRUE(wait_focus(mine())) << "not taken when shown again";

  (*forms)["dialog"].show();
  wait_until_on_screen();
  ASSERT_TRUE(wait_focus(dialog_window()));
  (*forms)["dialog"].unload();
  EXPECT_TRUE(wait_focus(mine())) << "not taken back when the window in front went";
}

// Where a window's top-level frame stands among the root's children; higher
// is nearer the viewer.
int stack_index(Display* display, ::Window w) {
  const ::Window root = DefaultRootWindow(display);
  for (;;) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &r, &parent, &children, &n)) return -1;
    if (children) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  ::Window r = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  int index = -1;
  if (XQueryTree(display, root, &r, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i)
      if (children[i] == w) index = static_cast<int>(i);
    if (children) XFree(children);
  }
  return index;
}

// A show of a window that is visible already brings it to the front, and
// gives it the focus only when no other program has it.
TEST_F(FocusTest, AShowOfAVisibleWindowBringsItToTheFront) {
  (*forms)["dialog"].show();
  wait_until_on_screen();
  OtherProgram other;
  ASSERT_TRUE(other.show_and_focus());
  settle(300);
  ASSERT_LT(stack_index(x(), dialog_window()), stack_index(x(), other.window()));

  auto wait_in_front = [&] {
    QElapsedTimer t;
    t.start();
    while (stack_index(x(), dialog_window()) < stack_index(x(), other.window()) &&
           t.elapsed() < 30000)
      settle(20);
    settle(300);
    return stack_index(x(), dialog_window()) > stack_index(x(), other.window());
  };
  (*forms)["dialog"].show();
  EXPECT_TRUE(wait_in_front()) << "left behind the other program's window";
  EXPECT_EQ(other.focus(), other.window()) << "took the focus from another program";

  // Behind a window of ours that has the focus (the icon picture of a
  // full-screen screen was clicked): a show takes the focus as well.
  Form& cover = (*forms)["cover"];
  cover.show();
  QWidget* cover_window = real->host().window(cover);
  QElapsedTimer t;
  t.start();
  while (!(cover_window->windowHandle() && cover_window->windowHandle()->isExposed()) &&
         t.elapsed() < 30000)
    settle(20);
  settle(300);
  // The customer's click.
  XSetInputFocus(x(), static_cast<::Window>(cover_window->winId()), RevertToParent, CurrentTime);
  XSync(x(), False);
  settle(300);
  ASSERT_EQ(other.focus(), static_cast<::Window>(cover_window->winId()));
  ASSERT_LT(stack_index(x(), dialog_window()),
            stack_index(x(), static_cast<::Window>(cover_window->winId())));
  (*forms)["dialog"].show();
  t.restart();
  while (other.focus() != dialog_window() && t.elapsed() < 30000) settle(20);
  EXPECT_EQ(other.focus(), dialog_window());
  EXPECT_GT(stack_index(x(), dialog_window()),
            stack_index(x(), static_cast<::Window>(cover_window->winId())));
  cover.unload();
}

// Any window manager learns from _MOTIF_WM_HINTS what the design allows:
// flags, functions, decorations.
TEST_F(FocusTest, TheDesignReachesTheWindowManagerInMotifHints) {
  struct Case {
    const char* form;
    long functions, decorations;
  };
  // Functions: resize 2, move 4, close 32. Decorations: border 2, title 8, menu 16.
  const Case cases[] = {{"dialog", 4 | 32, 2 | 8 | 16}, {"bare", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    (*forms)[c.form].show();
    QWidget* w = real->host().window((*forms)[c.form]);
    const Atom atom = XInternAtom(x(), "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(x(), static_cast<::Window>(w->winId()), atom, 0, 5, False, atom,
                                 &type, &format, &count, &left, &data),
              Success);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(count, 3u);
    const long* hints = reinterpret_cast<const long*>(data);
    EXPECT_EQ(hints[0], 3) << "functions and decorations";
    EXPECT_EQ(hints[1], c.functions);
    EXPECT_EQ(hints[2], c.decorations);
    XFree(data);
    (*forms)[c.form].unload();
  }
}

}  // namespace
}  // namespace kiosk
