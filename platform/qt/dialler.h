#pragma once
// Looks for a top-level window by its whole title on the X server.

#include <string>

#include "platform/qt/x11.h"
#include "platform/services.h"

namespace kiosk {

class QtDialler : public Dialler {
 public:
  // Searches through `x11`, which outlives this.
  explicit QtDialler(X11& x11) : x11_(x11) {}
  QtDialler(const QtDialler&) = delete;
  QtDialler& operator=(const QtDialler&) = delete;

  // False when there is no X display.
  bool find_window(const std::string& title) override;

 private:
  X11& x11_;
};

}  // namespace kiosk
