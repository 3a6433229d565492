#pragma once
// Looks for a top-level window by its whole title on the X server.

#include <string>

#include "platform/services.h"

struct _XDisplay;

namespace kiosk {

class QtDialler : public Dialler {
 public:
  QtDialler() = default;
  ~QtDialler() override;
  QtDialler(const QtDialler&) = delete;
  QtDialler& operator=(const QtDialler&) = delete;

  // False when there is no X display.
  bool find_window(const std::string& title) override;

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace kiosk
