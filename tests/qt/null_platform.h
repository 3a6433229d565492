#pragma once
// The null platform of the widget tests: the real window host and event loop
// over services that the tests leave alone (no files, no programs, no serial
// port, no dialler, no sound). How the program ends is each test's own choice.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/qt/diagnostics.h"
#include "platform/qt/event_loop.h"
#include "platform/qt/host.h"
#include "platform/qt/password_hashes.h"
#include "platform/qt/x11.h"
#include "platform/services.h"
#include "tests/qt/support.h"

namespace kiosk {

class NullSystem : public System {
 public:
  float seconds_since_midnight() override { return 0; }
  int64_t monotonic_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::string time_text() override { return "00:00:00"; }
  std::string date_text() override { return "01-01-2000"; }
  std::string general_date(const DateTime&) override { return ""; }
  std::string program_dir() override { return "."; }
  bool other_copy_running() override { return other_copy; }
  std::string command_line() override { return ""; }
  void beep() override {}

  bool other_copy = false;
};

class NoFiles : public Files {
  std::string read_whole(const std::string&) override { throw PlatformError("no files"); }
  void replace(const std::string&, const std::string&) override {}
  void append(const std::string&, const std::string&) override {}
  void set_attributes(const std::string&, int) override {}
  DateTime last_change(const std::string&) override { return {}; }
  std::optional<char> last_byte(const std::string&) override { return std::nullopt; }
};

class NoPrograms : public Programs {
  void start(const std::string&, const std::optional<std::string>&, WindowStyle) override {}
  void start(const std::string&, const std::vector<std::string>&, WindowStyle) override {}
  void send_keys(const std::string&) override {}
};

class NoSerial : public SerialPort {
  void set_rts_enable(bool) override {}
  void set_dtr_enable(bool) override {}
  void set_port_open(bool) override {}
  bool port_open() override { return false; }
  int comm_event() override { return 0; }
  int in_buffer_count() override { return 0; }
  std::string input() override { return ""; }
  void set_on_comm(std::function<void()>) override {}
};

class NoDialler : public Dialler {
  bool find_window(const std::string&) override { return false; }
};

class NoSound : public Sound {
  void play(const std::string&) override {}
};

// The forms on the real host and loop over the null services; `System` is a
// NullSystem that says how the program ends.
template <class System>
struct NullPlatform {
  NullPlatform() {
    ensure_app();
    host.attach(forms);
    loop.attach(forms);
  }

  System system;
  NoFiles files;
  NoPrograms programs;
  NoSerial serial;
  NoDialler dialler;
  NoSound sound;
  QtEventLoop loop;
  X11 x11;
  QtFormHost host{x11};
  StderrDiagnostics diagnostics;
  CryptPasswordHashes hashes;
  Platform platform{system, files, programs, serial,      dialler,
                    sound,  loop,  host,     diagnostics, hashes};
  Forms forms{platform};
};

}  // namespace kiosk
