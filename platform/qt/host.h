#pragma once
// Renders the window model as real Qt top-level widgets, one per loaded form,
// and turns the widgets' events (clicks, typing, close requests) into the
// model's handlers.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/qt/window_manager.h"

class QWidget;

namespace kiosk {

class FormWindow;
class TaskbarButton;

class QtFormHost : public FormHost {
 public:
  // Speaks to the window manager through `x11`, which outlives the host.
  explicit QtFormHost(X11& x11);
  ~QtFormHost() override;
  QtFormHost(const QtFormHost&) = delete;
  QtFormHost& operator=(const QtFormHost&) = delete;

  // The registry whose handlers the windows' events run; set before any form loads.
  void attach(Forms& forms);

  void created(Form& form) override;
  void destroyed(Form& form) override;
  void form_changed(Form& form) override;
  void control_changed(Form& form, Control& control) override;
  void set_topmost(Form& form) override;
  void shown_again(Form& form) override;
  float screen_width() override;
  float screen_height() override;
  // Shows the message in a box until the operator closes it; the program's
  // exit status then tells of the failure.
  void report_failure(const std::string& message) override;

  // Runs model code for a Qt event. Goes through Forms::dispatch; any other
  // exception is reported and ends the program, so nothing escapes into Qt.
  void run_handler(const std::function<void()>& handler);
  // Ends the program through the platform's System.
  [[noreturn]] void end_program();

  // The window of a loaded form; nullptr when the form has none.
  QWidget* window(const Form& form) const;
  // A picture of the assets, at its natural size; null when there is none.
  QPixmap picture(const std::string& file_name);

 private:
  friend class FormWindow;
  FormWindow* window_of(const Form& form) const;
  // A window appeared or came to the front: a number higher than any before.
  uint64_t came_to_front();
  // A shown window is about to go: the window of ours in front of the
  // others then may take the focus.
  void window_going();
  void delete_closed_windows();
  // The taskbar buttons on screen stand side by side in the order they came.
  void show_taskbar_button(TaskbarButton& button);
  void hide_taskbar_button(TaskbarButton& button);
  void place_taskbar_buttons();

  Forms* forms_ = nullptr;
  WindowKeeper keeper_;  // before the windows: they leave it as they go
  std::map<const Form*, std::unique_ptr<FormWindow>> windows_;
  // Windows of unloaded forms; deleted once no Qt event of theirs is running.
  std::vector<std::unique_ptr<FormWindow>> closed_;
  std::vector<QPointer<QWidget>> buttons_;  // on screen, owned by their windows
  std::map<std::string, QPixmap> pictures_;
  int handler_depth_ = 0;
  uint64_t fronts_ = 0;
  QObject context_;  // owner of queued calls, which end with the host
};

}  // namespace kiosk
