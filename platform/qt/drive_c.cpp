/*
 * Maps the Windows drive paths that the windows name onto local folders: drive C: is the
 * KIOSK_DRIVE_C folder, or else drive_c in the program directory.
 */
#include "platform/qt/drive_c.h"

#include <cstdlib>

#include "platform/errors.h"
#include "platform/qt/files.h"

namespace kiosk {

std::string drive_c_dir(System& system) {
  const char* moved = std::getenv("KIOSK_DRIVE_C");
  // An empty KIOSK_DRIVE_C counts as unset.
  if (moved && *moved) return moved;
  try {
    return system.program_dir() + "/drive_c";
  } catch (const PlatformError&) {
    return {};
  }
}

std::string local_path(const std::string& path, const std::string& drive_c) {
  const bool letter = path.size() >= 2 && path[1] == ':' &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!letter) return native_path(path);
  const bool on_c = path[0] == 'C' || path[0] == 'c';
  // "C:name" (relative to the drive's current folder) has no meaning here.
  const bool rooted = path.size() > 2 && (path[2] == '\\' || path[2] == '/');
  // So "D:\x", "C:x" and any C: path without a drive folder all name nowhere.
  if (!on_c || !rooted || drive_c.empty()) return {};
  return drive_c + native_path(path.substr(2));
}

}  // namespace kiosk
