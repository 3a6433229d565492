#pragma once
// Where the Windows drive paths that the windows name ("C:\sounds\x.wav")
// lie on this machine. Drive C: is the folder "drive_c" in the program
// directory, or the folder that the environment variable KIOSK_DRIVE_C names.
// A path on it keeps its names as written with '\' turned into '/', so
// "C:\ORLE custom software\Sounds\barker1.wav" is
// "<program dir>/drive_c/ORLE custom software/Sounds/barker1.wav"; Linux names
// are case-sensitive, so the folders and files must be named with the same
// capitals. No other drive letter exists here: a path on D: and beyond names
// nothing.

#include <string>

#include "platform/services.h"

namespace kiosk {

// The folder that stands for drive C:, or "" when neither KIOSK_DRIVE_C nor
// the program directory is known.
std::string drive_c_dir(System& system);

// The local path of a path the windows name: a path on drive C: lies in
// drive_c; one on another drive, or on C: while drive_c is "", is "" (nowhere);
// any other path only has its backslashes turned into '/'.
std::string local_path(const std::string& path, const std::string& drive_c);

}  // namespace kiosk
