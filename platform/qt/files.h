#pragma once
// Whole-file reads and writes, attributes and change times on a POSIX file
// system, plus the path and error helpers that the other real services share.

#include <string>

#include "platform/services.h"

namespace kiosk {

// The logic names files as "<dir>\<name>": every backslash becomes a '/'.
std::string native_path(const std::string& path);

// Throws PlatformError "<action> <path>: <strerror(err)>".
[[noreturn]] void throw_os_error(const std::string& action, const std::string& path, int err);

// The read-only attribute is the absence of every write permission bit. The
// hidden attribute has no POSIX meaning for a fixed file name (a leading dot
// would rename the file), so it is kept in the extended attribute
// "user.kiosk.hidden" where the file system supports one, and is silently not
// kept where it does not.
//
// Only regular files are read or written: a FIFO, a device, a directory or a
// socket in a data file's place fails at once, and nothing waits for one.
class QtFiles : public Files {
 public:
  // Fails for a file larger than 16 MiB, far above any data file of the kiosk.
  std::string read_whole(const std::string& path) override;
  // Crash-safe: a complete new file replaces the old one by rename, keeping
  // its mode and hidden attribute. Where no new file can be made or renamed
  // (a full disk, a directory without write permission), the file itself is
  // rewritten and synced. A read-only file is refused as an open for writing
  // would refuse it, also for root. A symbolic link in the file's place gives
  // way to a regular file: its target is never touched.
  void replace(const std::string& path, const std::string& content) override;
  // Follows a symbolic link: the operator may keep the log on another disk.
  void append(const std::string& path, const std::string& content) override;
  // Set on the file itself, through its descriptor; a symbolic link fails.
  void set_attributes(const std::string& path, int attributes) override;
  DateTime last_change(const std::string& path) override;
  std::optional<char> last_byte(const std::string& path) override;
};

}  // namespace kiosk
