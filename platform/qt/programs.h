#pragma once
// Starting programs without a shell and reaping them as they end, and typing
// keys into the focused window through the X server's XTEST extension.

#include <sys/types.h>

#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/x11.h"
#include "platform/services.h"

class QSocketNotifier;

namespace kiosk {

class QtPrograms : public Programs {
 public:
  // A program that cannot be started is told to the operator through
  // `diagnostics`, once, and cleared when it starts. Keys are typed through
  // `x11`, which outlives this.
  QtPrograms(Diagnostics& diagnostics, X11& x11);
  ~QtPrograms() override;
  QtPrograms(const QtPrograms&) = delete;
  QtPrograms& operator=(const QtPrograms&) = delete;

  void start(const std::string& program, const std::optional<std::string>& argument,
             WindowStyle style) override;
  void start(const std::string& program, const std::vector<std::string>& arguments,
             WindowStyle style) override;
  void send_keys(const std::string& keys) override;

 private:
  void unbind_spare_keys();
  void watch(pid_t pid);
  void reap();

  Diagnostics& diagnostics_;
  X11& x11_;
  int epoll_ = -1;                 // the process descriptors of running children
  std::map<pid_t, int> children_;  // started and not reaped yet, with their descriptor
  std::unique_ptr<QSocketNotifier> exits_;
  std::vector<unsigned char> spare_keys_;  // keycodes bound for a keystroke, unbound later
  QTimer unbind_;
};

}  // namespace kiosk
