#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

namespace kiosk {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiosk-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string str() const { return path.string(); }
  // The logic's form of a path: the directory, a backslash, the name.
  std::string logic(const std::string& name) const { return str() + "\\" + name; }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (auto& entry : std::filesystem::directory_iterator(path))
      out.insert(entry.path().filename().string());
    return out;
  }
};

}  // namespace kiosk
