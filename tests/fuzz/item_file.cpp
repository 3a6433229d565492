// The item-file reader over any bytes, read the ways the kiosk reads its
// files: every read either gives an item or throws PlatformError (anything
// else escapes and is a crash), every read uses up at least one byte, a read
// at the end fails, and 16-bit and 32-bit reads agree item by item.

#include "platform/item_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/fuzz/checks.h"

using namespace kiosk;
using kiosk::fuzz::require;

namespace {

// Reads with `read` until the end; each entry is the item or none for a failed read.
template <class Item>
std::vector<std::optional<Item>> read_all(const std::string& content,
                                          const std::function<Item(ItemFile&)>& read) {
  ItemFile file(content);
  std::vector<std::optional<Item>> items;
  while (!file.at_end()) {
    require(items.size() < content.size(), "each read uses up at least one byte");
    try {
      items.emplace_back(read(file));
    } catch (const PlatformError&) {
      items.emplace_back();
    }
  }
  bool failed = false;
  try {
    read(file);
  } catch (const PlatformError&) {
    failed = true;
  }
  require(failed, "a read at the end fails");
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);

  const auto wide = read_all<int32_t>(content, [](ItemFile& f) { return f.read_int32(); });
  const auto narrow = read_all<int16_t>(content, [](ItemFile& f) { return f.read_int16(); });
  require(wide.size() == narrow.size(), "number reads split a file alike");
  for (size_t i = 0; i < wide.size(); ++i) {
    const bool fits = wide[i] && *wide[i] >= INT16_MIN && *wide[i] <= INT16_MAX;
    require(fits == narrow[i].has_value(), "a 16-bit read succeeds when the value fits");
    require(!fits || *wide[i] == *narrow[i], "16-bit and 32-bit reads give the same value");
  }

  // Texts (dun.txt), and the rows of pail.ini: a start time and three numbers.
  read_all<std::string>(content, [](ItemFile& f) { return f.read_text(); });
  int step = 0;
  read_all<std::string>(content, [&](ItemFile& f) {
    return step++ % 4 == 0 ? f.read_text() : std::to_string(f.read_int16());
  });
  return 0;
}
