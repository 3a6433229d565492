#pragma once
// Runs the real kiosk executable in a throw-away program directory, with fake
// helper programs that record how they were started, a pseudo-terminal as the
// bill acceptor and the X display of the test run. Plain C++ and POSIX, no
// test framework, so that the benchmarks use it too.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Where the built executables are.
struct Build {
  std::string kiosk_exe;  // the built TWtime32.exe
  std::string tools_dir;  // bill_acceptor, key_catcher, x_windows
};

bool have_display();

std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Runs a program to its end, its standard input empty, and returns its
// standard output; its exit status (-1 when a signal ended it) and its
// standard error when asked for. Without `err` the error stream is ours.
std::string capture(const std::vector<std::string>& args, int* status = nullptr,
                    std::string* err = nullptr);

// Polls `done` every `poll` until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll = std::chrono::milliseconds(50));
void sleep_for(std::chrono::milliseconds how_long);

// Lines of a text file written with carriage return and line feed; a line
// that lacks the carriage return keeps a trailing "<no CR>" marker so that
// format checks fail visibly.
std::vector<std::string> crlf_lines(const std::string& text);

// ---- Processes (from /proc).
double cpu_seconds(pid_t pid);  // user + system time; -1 when gone
bool is_alive(pid_t pid);       // exists and is not a zombie
std::vector<pid_t> zombie_children(pid_t parent);
std::vector<std::string> command_line(pid_t pid);
bool holds_open(pid_t pid, const std::string& path);  // one of its descriptors

// ---- The X display, through the x_windows tool.
struct Window {
  std::string id;
  bool viewable = false, above = false, focused = false;
  int x = 0, y = 0, width = 0, height = 0;
  int stack = 0;  // stacking position of its top-level frame; higher is nearer the viewer
  std::string title;
};

// The first viewable window of a list whose title starts with `prefix`.
std::optional<Window> first_viewable(const std::vector<Window>& windows, const std::string& prefix);

class Screen {
 public:
  explicit Screen(std::string tools_dir) : tools_dir_(std::move(tools_dir)) {}
  // Every titled window, read while the server is grabbed: one consistent
  // picture of the screen.
  std::vector<Window> windows() const;
  // Viewable windows whose title starts with `prefix`.
  std::vector<Window> viewable(const std::string& prefix) const;
  // Sends a close request (as a close box would) to every window with this title.
  bool close(const std::string& title) const;
  // The same to one window, by its id (a title may change in between).
  bool close_window(const std::string& id) const;
  // Closes the X connection of the program that owns window `id`, as xkill does.
  bool kill_client(const std::string& id) const;
  uint32_t pixel(int x, int y) const;  // 0xRRGGBB
  // What the window manager makes of a window.
  struct Managed {
    bool managed = false;              // it carries WM_STATE
    std::vector<int> frame;            // _NET_FRAME_EXTENTS; empty when absent
    std::vector<std::string> actions;  // _NET_WM_ALLOWED_ACTIONS
    std::vector<std::string> states;   // _NET_WM_STATE
  };
  Managed window_manager_view(const std::string& id) const;
  // The colours of a box, row by row (0xRRGGBB); empty when it cannot be read.
  std::vector<uint32_t> region(int x, int y, int width, int height) const;
  // Types a key combination ("alt+F4") through XTest into the focused window.
  bool key(const std::string& combo) const;
  // Clicks the left mouse button at a point of the screen through XTest.
  bool click(int x, int y) const;
  // Writes a PNG of the whole screen (ImageMagick's import); for failure reports.
  void shoot(const std::string& png) const;

 private:
  std::string tools_dir_;
};

// ---- Another program on the display, run for as long as this object lives.
class Running {
 public:
  explicit Running(const std::vector<std::string>& args);
  ~Running();  // kills and reaps it
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// ---- An X server of the test's own (Xvfb on a free display), which it may end.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  // Ends the server and waits for it: every connection to it breaks.
  void stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// ---- The bill acceptor: the bill_acceptor tool on a pseudo-terminal.
class Acceptor {
 public:
  Acceptor(const std::string& tools_dir, const std::string& link, const std::string& tag);
  ~Acceptor();
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;

  // Runs one command and returns its answer line ("sent 1 T", "lost 1", ...).
  std::string command(const std::string& line);
  std::string device() const { return device_; }
  // Monotonic ns at which the last "sent" command finished writing.
  int64_t last_sent_ns() const { return last_sent_ns_; }

 private:
  std::string read_line();
  void stop();  // ends and reaps the simulator
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
  std::string device_;
  int64_t last_sent_ns_ = 0;
};

// ---- A program directory with the kiosk and its fake helpers.
struct Start {
  pid_t pid = 0;
  std::string line;  // "z.exe [two words]": name, then each argument in brackets
};

class Kiosk {
 public:
  explicit Kiosk(Build build);
  // Kills every process started from this directory, then removes it.
  ~Kiosk();
  Kiosk(const Kiosk&) = delete;
  Kiosk& operator=(const Kiosk&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

  // "NAME=value" entries added to the kiosk's environment, each replacing
  // the entry of its name.
  std::vector<std::string> environment;

  // Starts the kiosk with these arguments; returns its process id.
  pid_t start(const std::vector<std::string>& args = {});
  // Starts another program (its path, then its arguments) as the kiosk is
  // started: in this directory, with the same environment, ended with it.
  pid_t run(const std::vector<std::string>& command);
  // Exit status of a kiosk this object started, once it has ended.
  std::optional<int> exit_status(pid_t pid, std::chrono::milliseconds timeout);
  // Every running kiosk executable of this directory (also copies that
  // restarted themselves).
  std::vector<pid_t> running_copies() const;
  // Sends `signal` to every running copy; returns to how many.
  int signal_copies(int signal) const;

  // Helper starts, in the order in which they were started (by process id,
  // which the kernel hands out in rising order, wrapping round at its limit).
  std::vector<Start> starts() const;
  std::vector<std::string> start_lines() const;
  size_t count_starts(const std::string& line) const;

  // The bill acceptor linked as the kiosk's serial port 2. Create it before
  // starting the kiosk, which looks for the device when it opens the port.
  Acceptor& acceptor();
  // Waits until the kiosk `pid` holds the acceptor's device open.
  bool wait_port_open(pid_t pid, std::chrono::milliseconds timeout);

  Screen& screen() { return screen_; }
  const Build& build() const { return build_; }
  // Everything worth reading after a failure: files and the kiosk's output.
  std::string report() const;
  void kill_all();

 private:
  bool is_copy(pid_t pid) const;  // a running kiosk executable of this directory
  Build build_;
  std::string dir_;
  std::string tag_;
  Screen screen_;
  std::vector<pid_t> children_;
  std::map<pid_t, int> statuses_;  // of children already reaped
  std::unique_ptr<Acceptor> acceptor_;
};

}  // namespace e2e
