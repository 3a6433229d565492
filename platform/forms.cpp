/*
 * Implements the form model. A Form builds its frame and controls from a fresh design on first
 * use, tells the FormHost of each change, and restores a property when the host throws. Forms owns
 * the forms, hands out window handles and drives the control timers: next_timer_due gives the
 * earliest deadline, and fire_due_timers runs each due tick through dispatch, which turns a
 * PlatformError into a stop report and the end of the program. Most Form accessors load the form
 * first, so even reading a property of an unloaded form runs its load handler.
 */
#include "platform/forms.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/errors.h"

namespace kiosk {

namespace {

// Sets a property and tells the host; when the host fails, the property keeps
// its old value, so a failed window operation leaves the window as it was.
template <class T, class Notify>
void change(T& field, T value, Notify notify) {
  // The old value is moved out first so that it can be moved back if notify throws; the exception
  // is rethrown, so the caller still sees the failure.
  T old = std::move(field);
  field = std::move(value);
  try {
    notify();
  } catch (...) {
    field = std::move(old);
    throw;
  }
}

}  // namespace

// ---- Control ---------------------------------------------------------------

Control::Control(Form& form, ControlDesign design) : form_(form), d_(std::move(design)) {}

// Every control setter reports through the owning form's Forms to the host; when the host throws,
// change() restores the field.
void Control::changed() { form_.forms_.platform().host.control_changed(form_, *this); }

void Control::set_caption(const std::string& text) {
  change(d_.caption, text, [&] { changed(); });
}

void Control::set_text(const std::string& text) {
  // The text is stored and the host told before the change handler runs; if the host throws, the
  // handler does not run at all.
  change(d_.caption, text, [&] { changed(); });
  // A copy: the handler may unload the form, and this control with it.
  if (auto handler = d_.on_change) handler();
}

void Control::set_fore_color(uint32_t colour) {
  change(d_.fore_color, colour, [&] { changed(); });
}

void Control::set_left(float v) {
  change(d_.left, v, [&] { changed(); });
}
void Control::set_top(float v) {
  change(d_.top, v, [&] { changed(); });
}
void Control::set_width(float v) {
  change(d_.width, v, [&] { changed(); });
}
void Control::set_height(float v) {
  change(d_.height, v, [&] { changed(); });
}

void Control::restart_timer() {
  // The next tick is one interval from now, so re-enabling or setting the same interval postpones
  // a pending tick: interval 500 at clock 1000 puts the next tick at 1500.
  due_ms_ = form_.forms_.platform().system.monotonic_ms() + d_.interval_ms;
}

void Control::set_enabled(bool on) {
  d_.enabled = on;
  restart_timer();
}

void Control::set_interval(int ms) {
  d_.interval_ms = ms;
  restart_timer();
}

void Control::click() {
  // A copy: the handler may unload the form, and this control with it.
  if (auto handler = d_.on_click) handler();
}

// ---- Form ------------------------------------------------------------------

Form::Form(Forms& forms, std::string name) : forms_(forms), name_(std::move(name)) {}
Form::~Form() = default;

Platform& Form::platform() { return forms_.platform(); }

void Form::changed() { forms_.platform().host.form_changed(*this); }

uint32_t Form::handle() {
  load();
  return handle_;
}

float Form::border_x() const { return design_.border == BorderStyle::none ? 0.0f : kFrameBorder; }

// A bordered window has 45 + 285 = 330 twips above its client area; a borderless one has none.
float Form::border_top() const {
  return design_.border == BorderStyle::none ? 0.0f : kFrameBorder + kCaptionHeight;
}

float Form::client_left() const { return state_.left + border_x(); }
float Form::client_top() const { return state_.top + border_top(); }
float Form::client_width() const { return state_.width - 2 * border_x(); }
// The bottom border counts once: a bordered frame 3000 twips high leaves 3000 - 330 - 45 = 2625
// twips of client height.
float Form::client_height() const { return state_.height - border_top() - border_x(); }

void Form::load() {
  if (loaded_) return;
  // Each load takes the design again, so run-time changes to the caption, frame and controls from
  // an earlier load are dropped.
  design_ = design();
  state_ = FormState{};
  state_.caption = design_.caption;
  state_.window_state = design_.window_state;
  Platform& p = forms_.platform();
  // A maximized form takes the host's screen size and ignores the design's client rectangle; its
  // frame stays at 0,0.
  if (design_.window_state == WindowState::maximized) {
    state_.width = p.host.screen_width();
    state_.height = p.host.screen_height();
  } else {
    // The design gives the client area and the frame grows by the borders: a bordered 4000 by 3000
    // client at 1000,1000 gives a frame at 955,670 of 4090 by 3375.
    state_.left = design_.client_left - border_x();
    state_.top = design_.client_top - border_top();
    state_.width = design_.client_width + 2 * border_x();
    state_.height = design_.client_height + border_top() + border_x();
  }
  controls_.clear();
  const int64_t now = p.system.monotonic_ms();
  for (const ControlDesign& cd : design_.controls) {
    auto c = std::make_unique<Control>(*this, cd);
    // Each timer's first tick falls one interval after the load.
    c->due_ms_ = now + cd.interval_ms;
    controls_.push_back(std::move(c));
  }
  // Every load gets a new handle and generation, so ticks queued for an earlier load are skipped
  // by fire_due_timers.
  handle_ = forms_.next_handle_++;
  ++generation_;
  // Set before created() and form_load(), so any accessor they call finds the form loaded and does
  // not load it again.
  loaded_ = true;
  try {
    p.host.created(*this);
  } catch (...) {
    // No window: the form stays unloaded and its load handler does not run.
    loaded_ = false;
    controls_.clear();
    throw;
  }
  form_load();
}

void Form::show() {
  load();
  // The host hears shown_again only when the form was visible before this call; a first show only
  // changes visibility.
  const bool was_visible = state_.visible;
  change(state_.visible, true, [&] { changed(); });
  if (was_visible) forms_.platform().host.shown_again(*this);
}

void Form::hide() {
  load();
  change(state_.visible, false, [&] { changed(); });
}

void Form::unload() {
  if (!loaded_) return;
  form_unload();
  if (!loaded_) return;  // the unload handler unloaded it itself
  // The form is marked unloaded and hidden before destroyed() runs, and its controls are cleared
  // only after it, so the host still sees them.
  loaded_ = false;
  state_.visible = false;
  forms_.platform().host.destroyed(*this);
  controls_.clear();
}

bool Form::visible() {
  load();
  return state_.visible;
}

std::string Form::caption() {
  load();
  return state_.caption;
}

void Form::set_caption(const std::string& text) {
  load();
  change(state_.caption, text, [&] { changed(); });
}

WindowState Form::window_state() {
  load();
  return state_.window_state;
}

void Form::set_window_state(WindowState s) {
  load();
  change(state_.window_state, s, [&] { changed(); });
}

float Form::left() {
  load();
  return state_.left;
}
float Form::top() {
  load();
  return state_.top;
}
float Form::width() {
  load();
  return state_.width;
}
float Form::height() {
  load();
  return state_.height;
}
void Form::set_left(float v) {
  load();
  change(state_.left, v, [&] { changed(); });
}
void Form::set_top(float v) {
  load();
  change(state_.top, v, [&] { changed(); });
}
void Form::set_width(float v) {
  load();
  change(state_.width, v, [&] { changed(); });
}
void Form::set_height(float v) {
  load();
  change(state_.height, v, [&] { changed(); });
}

void Form::set_topmost() {
  load();
  forms_.platform().host.set_topmost(*this);
}

// The first control with the name wins; an unknown name throws std::logic_error, which dispatch
// does not catch.
Control& Form::control(std::string_view name) {
  load();
  for (auto& c : controls_)
    if (c->name() == name) return *c;
  throw std::logic_error("form " + name_ + " has no control " + std::string(name));
}

float Form::screen_width() { return forms_.platform().host.screen_width(); }
float Form::screen_height() { return forms_.platform().host.screen_height(); }

// ---- Forms -----------------------------------------------------------------

Form& Forms::operator[](std::string_view name) {
  for (auto& f : forms_)
    if (f->name() == name) return *f;
  throw std::logic_error("no form named " + std::string(name));
}

// Only enabled timers with a positive interval on loaded forms count; with none, the result is
// empty.
std::optional<int64_t> Forms::next_timer_due() {
  std::optional<int64_t> due;
  for (auto& f : forms_) {
    if (!f->loaded_) continue;
    for (auto& c : f->controls_) {
      const ControlDesign& d = c->d_;
      if (d.kind != ControlKind::timer || !d.enabled || d.interval_ms <= 0) continue;
      if (!due || c->due_ms_ < *due) due = c->due_ms_;
    }
  }
  return due;
}

void Forms::fire_due_timers() {
  struct Due {
    Form* form;
    uint64_t generation;
    std::string control;
  };
  // One clock reading serves the whole pass: a timer that falls due while handlers run waits for
  // the next pass.
  const int64_t now = platform_.system.monotonic_ms();
  std::vector<Due> due;
  // Due timers are collected as form, generation and name rather than pointers, because a tick may
  // unload a form and destroy its controls.
  for (auto& f : forms_) {
    if (!f->loaded_) continue;
    for (auto& c : f->controls_) {
      const ControlDesign& d = c->d_;
      if (d.kind == ControlKind::timer && d.enabled && d.interval_ms > 0 && c->due_ms_ <= now)
        due.push_back({f.get(), f->generation_, d.name});
    }
  }
  // A tick may unload forms or switch timers; each is checked again before it runs.
  for (const Due& t : due) {
    if (!t.form->loaded_ || t.form->generation_ != t.generation) continue;
    // Looked up by name again, since a reload replaces the control objects; the generation check
    // above ensures this is the same load.
    Control& c = t.form->control(t.control);
    if (!c.d_.enabled || c.d_.interval_ms <= 0 || c.due_ms_ > now) continue;
    // The next tick counts from this pass's clock, not the old deadline, so a late tick brings no
    // catch-up ticks: due 1000, interval 500, now 1700 gives 2200.
    c.due_ms_ = now + c.d_.interval_ms;
    if (c.d_.on_timer) {
      // Copied, because the handler may unload the form and destroy the control that holds it.
      auto handler = c.d_.on_timer;
      dispatch(handler);
    }
  }
}

void Forms::dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const PlatformError& e) {
    // Only PlatformError is caught; any other exception passes through to the caller.
    report_stop(&platform_.host, e.what());
    platform_.system.end_program();
  }
}

void report_stop(FormHost* host, const std::string& cause) {
  const std::string message = "The kiosk stopped: " + cause;
  // stderr is flushed before the host is tried, so the message is written even if reporting
  // through the host goes wrong.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (host == nullptr) return;
  try {
    host->report_failure(message);
  } catch (...) {
  }
}

FormDesign full_screen(FormDesign d) {
  d.border = BorderStyle::none;
  d.close_box = false;
  d.show_in_taskbar = false;
  d.window_state = WindowState::maximized;
  return d;
}

}  // namespace kiosk
