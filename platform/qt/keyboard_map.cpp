#include "platform/qt/keyboard_map.h"

#include <QString>

// X11 after Qt: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/errors.h"

namespace kiosk {

namespace {

KeySym keysym_of(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  return c < 0x100 ? static_cast<KeySym>(c) : static_cast<KeySym>(0x01000000 | c);
}

// 0 as keycode when no key of any layout gives `sym`.
KeyPlace find_key(XkbDescPtr xkb, KeySym sym, int current_group) {
  std::vector<int> groups{current_group};
  for (int g = 0; g < XkbNumKbdGroups; ++g)
    if (g != current_group) groups.push_back(g);
  for (int group : groups) {
    for (int level : {0, 1}) {
      for (int key = xkb->min_key_code; key <= xkb->max_key_code; ++key) {
        if (group >= XkbKeyNumGroups(xkb, key) || level >= XkbKeyGroupWidth(xkb, key, group))
          continue;
        if (XkbKeySymEntry(xkb, key, level, group) == sym)
          return {static_cast<KeyCode>(key), group, level == 1};
      }
    }
  }
  return {};
}

// A keycode that no key of the keyboard uses.
KeyCode spare_key(XkbDescPtr xkb) {
  for (int key = xkb->max_key_code; key >= xkb->min_key_code; --key)
    if (XkbKeyNumGroups(xkb, key) == 0) return static_cast<KeyCode>(key);
  return 0;
}

KeyboardMap read_map(const std::function<KeyboardMap()>& read) {
  KeyboardMap map = read();
  if (!map) throw PlatformError("cannot type keys: the X server has no keyboard map");
  return map;
}

}  // namespace

void FreeKeyboardMap::operator()(_XkbDesc* map) const { XkbFreeKeyboard(map, 0, True); }

std::vector<KeyPlace> place_keys(const std::u32string& chars, int group,
                                 const std::function<KeyboardMap()>& read,
                                 const std::function<void(unsigned char, unsigned long)>& bind) {
  KeyboardMap map = read_map(read);
  std::vector<KeyPlace> places;
  for (char32_t c : chars) {
    const KeySym sym = keysym_of(c);
    KeyPlace place = find_key(map.get(), sym, group);
    if (place.key == 0) {
      place.key = spare_key(map.get());
      if (place.key == 0)
        throw PlatformError("cannot type keys: no key gives the character " +
                            QString::fromUcs4(&c, 1).toStdString());
      bind(place.key, sym);
      // The next character may need a spare keycode too: not this one.
      map = read_map(read);
      place.group = group;
    }
    places.push_back(place);
  }
  return places;
}

}  // namespace kiosk
