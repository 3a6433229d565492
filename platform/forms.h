#pragma once
// The window model: forms with a design of controls, their load/show/hide/
// unload life and their timers, in plain C++. A FormHost renders them: real Qt
// windows in platform/qt, recorded effects in platform/sim.
//
// Positions and sizes are twips in single precision (half twips are kept; the
// host rounds only when it draws). Colours are 0x00BBGGRR, named in
// platform/palette.h.
//
// A window's design is one FormDesign written with designated initialisers,
// its controls likewise: the fields the window gives, the rest left to their
// defaults. A style that several windows or controls share is a function that
// takes such a design, sets the style's own fields and returns it
// (full_screen below), so that each design still reads as one initialiser.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/palette.h"
#include "platform/services.h"

namespace kiosk {

class Form;
class Forms;
struct Platform;

constexpr float kTwipsPerPixel = 15.0f;
// Frame metrics of a window with a border and a title bar, in twips.
constexpr float kFrameBorder = 45.0f;
constexpr float kCaptionHeight = 285.0f;

enum class ControlKind { label, button, picture_box, image, text_box, timer };
enum class Alignment { left, center, right };
enum class BorderStyle { none, fixed_single, sizable };
enum class WindowState { normal, minimized, maximized };

struct Font {
  std::string name = "MS Sans Serif";
  float points = 8.25f;
  bool bold = false;
  bool operator==(const Font&) const = default;
};

struct ControlDesign {
  std::string name;
  ControlKind kind = ControlKind::label;
  float left = 0, top = 0, width = 0, height = 0;
  std::string caption;  // label and button caption, text box text
  uint32_t fore_color = palette::kBlack;
  uint32_t back_color = palette::kWhite;
  bool transparent = false;  // label draws no background of its own
  std::optional<Font> font;  // none: the form's font
  Alignment alignment = Alignment::left;
  bool word_wrap = false;
  bool auto_size = false;  // label sizes itself to its caption
  bool border = false;     // picture box border
  std::string picture;     // asset file name for pictures, images, icons
  char password_char = 0;  // text box: shows every character as this one
  int tab_index = 0;
  int interval_ms = 0;  // timer
  bool enabled = true;  // timer
  std::function<void()> on_click, on_change, on_timer;
};

struct FormDesign {
  std::string caption;
  BorderStyle border = BorderStyle::fixed_single;
  bool close_box = true;
  bool min_button = false, max_button = false;
  bool show_in_taskbar = true;
  // When shown, when brought to the front, and when a window of ours in
  // front of it goes, it takes the keyboard focus even from another
  // program's window; other windows take it only when no other program's
  // window has it.
  bool always_takes_focus = false;
  WindowState window_state = WindowState::normal;
  // Client area, twips from the screen's top-left corner (unused when maximized).
  float client_left = 0, client_top = 0, client_width = 0, client_height = 0;
  uint32_t back_color = palette::kLightGrey;
  std::string picture;  // background picture, drawn at its own size from the top-left
  std::string icon;
  std::vector<ControlDesign> controls;
  // After the controls: GCC 12 at -O3 takes a default font constructed before
  // a list that may throw for uninitialised (-Wmaybe-uninitialized).
  Font font;
};

// Over the whole screen with nothing around it: maximized, no border or title
// bar, no close box, no taskbar button. The rest of `d` stays as given.
FormDesign full_screen(FormDesign d);

class Control {
 public:
  Control(Form& form, ControlDesign design);
  const ControlDesign& props() const { return d_; }
  const std::string& name() const { return d_.name; }

  const std::string& caption() const { return d_.caption; }
  void set_caption(const std::string& text);
  // Text box: what the user typed (raises the change event).
  const std::string& text() const { return d_.caption; }
  void set_text(const std::string& text);

  uint32_t fore_color() const { return d_.fore_color; }
  void set_fore_color(uint32_t colour);

  float left() const { return d_.left; }
  float top() const { return d_.top; }
  float width() const { return d_.width; }
  float height() const { return d_.height; }
  void set_left(float v);
  void set_top(float v);
  void set_width(float v);
  void set_height(float v);

  // Timers: setting either restarts the interval from now.
  bool enabled() const { return d_.enabled; }
  void set_enabled(bool on);
  int interval() const { return d_.interval_ms; }
  void set_interval(int ms);

  // Events, run by the host through Forms::dispatch.
  void click();

 private:
  friend class Forms;
  friend class Form;
  void changed();
  void restart_timer();
  Form& form_;
  ControlDesign d_;
  int64_t due_ms_ = 0;  // next tick of an enabled timer
};

// Runtime properties of a loaded form, for the host.
struct FormState {
  bool visible = false;
  std::string caption;
  WindowState window_state = WindowState::normal;
  float left = 0, top = 0, width = 0, height = 0;  // the frame, twips
};

class Form {
 public:
  Form(Forms& forms, std::string name);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  // Whether the form is loaded; unlike every other member this does not load it.
  bool loaded() const { return loaded_; }
  uint32_t handle();

  // Loading a loaded form does nothing; the load handler runs nested, at once.
  void load();
  // Loads when needed, then makes the form visible (not modal).
  void show();
  void hide();
  // Runs the unload handler and destroys the form; nothing when not loaded.
  void unload();

  bool visible();
  std::string caption();
  void set_caption(const std::string& text);
  WindowState window_state();
  void set_window_state(WindowState state);
  float left();
  float top();
  float width();
  float height();
  void set_left(float v);
  void set_top(float v);
  void set_width(float v);
  void set_height(float v);
  // Puts the form above every window that is not topmost, without moving or sizing it.
  void set_topmost();

  Control& control(std::string_view name);
  float screen_width();
  float screen_height();

  // For hosts: the design of the current load and the runtime state.
  const FormDesign& design_props() const { return design_; }
  const FormState& state() const { return state_; }
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  // The client area in twips, from the frame and the border style.
  float client_left() const;
  float client_top() const;
  float client_width() const;
  float client_height() const;

 protected:
  virtual FormDesign design() = 0;
  virtual void form_load() {}
  virtual void form_unload() {}
  Forms& forms() { return forms_; }
  Platform& platform();

 private:
  friend class Control;
  friend class Forms;
  void changed();
  float border_x() const;
  float border_top() const;

  Forms& forms_;
  std::string name_;
  bool loaded_ = false;
  uint32_t handle_ = 0;
  uint64_t generation_ = 0;  // counts loads, so a timer of an old load never fires
  FormDesign design_;
  FormState state_;
  std::vector<std::unique_ptr<Control>> controls_;
};

// What renders the forms. Every call may throw PlatformError.
class FormHost {
 public:
  virtual ~FormHost() = default;
  virtual void created(Form& form) = 0;  // after the controls exist, before the load handler
  virtual void destroyed(Form& form) = 0;
  virtual void form_changed(Form& form) = 0;  // visibility, caption, state, frame
  virtual void control_changed(Form& form, Control& control) = 0;
  virtual void set_topmost(Form& form) = 0;
  // A show of a form that is visible already: the window comes to the front.
  virtual void shown_again(Form&) {}
  virtual float screen_width() = 0;  // twips
  virtual float screen_height() = 0;
  // A failure that reached the event boundary: tell the operator.
  virtual void report_failure(const std::string& message) = 0;
};

// A failure that reached an event boundary: "The kiosk stopped: " and its
// cause, on stderr and through the host (none when the display is gone). A
// host that fails to show it is ignored, since the caller ends the program
// next either way.
void report_stop(FormHost* host, const std::string& cause);

struct Platform {
  System& system;
  Files& files;
  Programs& programs;
  SerialPort& serial;
  Dialler& dialler;
  Sound& sound;
  EventLoop& loop;
  FormHost& host;
  Diagnostics& diagnostics;
  PasswordHashes& hashes;
};

class Forms {
 public:
  explicit Forms(Platform& platform) : platform_(platform) {}
  Platform& platform() { return platform_; }

  template <class F, class... Args>
  F& add(Args&&... args) {
    auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
    F& ref = *form;
    forms_.push_back(std::move(form));
    return ref;
  }
  // The form with this name; an unknown name is a programming error (std::logic_error).
  Form& operator[](std::string_view name);
  template <class F>
  F& get(std::string_view name) {
    return dynamic_cast<F&>((*this)[name]);
  }
  const std::vector<std::unique_ptr<Form>>& all() const { return forms_; }

  // Window timers, driven by the event loop on the monotonic clock.
  std::optional<int64_t> next_timer_due();
  void fire_due_timers();

  // The event boundary: runs a handler; a PlatformError that reaches it is
  // reported to the operator and ends the program.
  void dispatch(const std::function<void()>& handler);

 private:
  friend class Form;
  friend class Control;
  Platform& platform_;
  std::vector<std::unique_ptr<Form>> forms_;
  uint32_t next_handle_ = 1;
};

}  // namespace kiosk
