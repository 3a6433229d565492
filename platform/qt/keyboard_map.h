#pragma once
// The keystroke's view of the X server's keyboard map: which key, layout and
// Shift type each character, binding a character that no key gives to a
// keycode that no key uses.
//
// No X11 header here (see x11.h): a map is Xkb's `struct _XkbDesc`, a keysym
// an unsigned long as in Xlib.

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XkbDesc;

namespace kiosk {

struct FreeKeyboardMap {
  void operator()(_XkbDesc* map) const;
};
// A keyboard map as XkbGetMap gives it, freed however the keystroke ends.
using KeyboardMap = std::unique_ptr<_XkbDesc, FreeKeyboardMap>;

// Where a key gives a character: its keycode, the layout (group) and whether
// Shift is needed.
struct KeyPlace {
  unsigned char key = 0;
  int group = 0;
  bool shift = false;
};

// Where the keys that type `chars` are, the layout `group` preferred. `read`
// reads the map (empty when the server gives none): once, and again after
// each `bind` of a character that no key gives to a spare keycode (keycode,
// keysym). A map that cannot be read, or such a character with no spare
// keycode left, throws PlatformError.
std::vector<KeyPlace> place_keys(const std::u32string& chars, int group,
                                 const std::function<KeyboardMap()>& read,
                                 const std::function<void(unsigned char, unsigned long)>& bind);

}  // namespace kiosk
