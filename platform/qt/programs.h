#pragma once
// Starting programs without a shell, and typing keys into the focused window
// through the X server's XTEST extension.

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

struct _XDisplay;

namespace kiosk {

class QtPrograms : public Programs {
 public:
  QtPrograms() = default;
  ~QtPrograms() override;
  QtPrograms(const QtPrograms&) = delete;
  QtPrograms& operator=(const QtPrograms&) = delete;

  void start(const std::string& program, const std::optional<std::string>& argument,
             WindowStyle style) override;
  void start(const std::string& program, const std::vector<std::string>& arguments,
             WindowStyle style) override;
  void send_keys(const std::string& keys) override;

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace kiosk
