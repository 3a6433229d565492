#pragma once
// What the tests of the real platform share: the application object, a
// waiting event loop, temporary directories and a look at files on disk.

#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/forms.h"

namespace kiosk {

// A window of a test: its design as given; `on_unload` runs in its unload.
class TestForm : public Form {
 public:
  TestForm(Forms& forms, std::string name, FormDesign design)
      : Form(forms, std::move(name)), design_(std::move(design)) {}
  std::function<void()> on_unload;

 protected:
  FormDesign design() override { return design_; }
  void form_unload() override {
    if (on_unload) on_unload();
  }

 private:
  FormDesign design_;
};

// Waits end as soon as the thing happens; the limit only has to hold on a
// slow, loaded machine.
inline constexpr int kDeadlineMs = 30000;

// The widget application, on Qt's offscreen platform unless one is chosen.
inline void ensure_app() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "kiosk_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Runs the event loop for `ms` milliseconds.
inline void pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

inline bool pump_until(const std::function<bool()>& done, int timeout_ms = kDeadlineMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeout_ms) pump(20);
  return done();
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.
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

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The widget application on the X display that DISPLAY names, for the tests
// that need a real one; none when DISPLAY is not set.
inline QApplication* x_app() {
  static QApplication* app = nullptr;
  const char* display = std::getenv("DISPLAY");
  if (app || !display || !*display) return app;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "kiosk_test";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

// The tests that use the X display's screen run as separate processes, maybe
// at once: this lock lets one at a time use it.
inline std::unique_ptr<QLockFile> lock_screen() {
  const QString display = QString::fromLocal8Bit(std::getenv("DISPLAY")).replace('/', '_');
  auto lock = std::make_unique<QLockFile>(QDir::tempPath() + "/kiosk-screenshots" + display);
  return lock->lock() ? std::move(lock) : nullptr;
}

// Handles events for `ms` milliseconds, in short slices.
inline void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace kiosk
