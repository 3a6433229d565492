/*
 * Runs and watches the processes of the end-to-end tests: programs are started with fork and exec,
 * and /proc is read to learn their state, CPU time, parent, open files, command line and
 * environment. Screen runs the x_windows tool through capture and parses its text into windows,
 * pixels and window-manager views; XServer starts Xvfb, and Acceptor drives the bill_acceptor
 * simulator one line at a time over two pipes. Kiosk builds a temporary program directory holding
 * the executable and helper scripts that record their starts in starts.txt, and it starts copies
 * of the kiosk there. Every process started from that directory carries the directory's tag in its
 * environment, which lets kill_all find and end them. statuses_ keeps each reaped exit status,
 * because a process can be reaped only once and both exit_status and kill_all need it.
 */
#include "tests/e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// Must be called right after the failing call, before anything else can change errno, or the
// message names the wrong error.
std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// A write to a pipe whose reader has ended fails (EPIPE) instead of killing
// the test with SIGPIPE.
ssize_t write_to_pipe(int fd, const std::string& text) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  ssize_t n = ::write(fd, text.data(), text.size());
  // errno is saved because the second sigaction may overwrite it, and callers report the write's
  // own error through failure().
  int err = errno;
  sigaction(SIGPIPE, &old, nullptr);
  errno = err;
  return n;
}

// The environment of a started program: ours, with the directory's tag, so
// that everything it starts in turn can be found and ended afterwards.
struct Environment {
  // pointers point into the strings held here, so entries must not change after construction or
  // the array given to execve would dangle.
  std::vector<std::string> entries;
  std::vector<char*> pointers;
  Environment(const std::string& tag, std::vector<std::string> drop,
              const std::vector<std::string>& extra = {}) {
    // The names of the extra entries are dropped from the inherited ones, so an extra entry
    // replaces a variable rather than duplicating it: "QT_X=1" removes any inherited QT_X.
    for (const std::string& entry : extra) drop.push_back(entry.substr(0, entry.find('=')));
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (std::find(drop.begin(), drop.end(), name) == drop.end()) entries.push_back(entry);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    // The tag is appended last, after any extra entries.
    entries.push_back(tag);
    for (std::string& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
};

// Same layout as Environment; the first argument is the path that execv runs, since execv does not
// search PATH.
struct Argv {
  std::vector<std::string> args;
  std::vector<char*> pointers;
  explicit Argv(std::vector<std::string> a) : args(std::move(a)) {
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
  }
};

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  // Only names made entirely of digits are processes: "self" and "." leave end on a non-digit, and
  // a zero value is rejected. The list is a snapshot, so a process may be gone when it is read
  // later.
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end == 0 && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

// Each NUL-separated entry is compared whole, so the tag "KIOSK_E2E_TAG=/tmp/a" does not match
// "KIOSK_E2E_TAG=/tmp/ab". An environment that cannot be read gives an empty text and false.
bool has_environment_entry(pid_t pid, const std::string& entry) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/environ");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, entry) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  // Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// /proc/<pid>/stat fields after the command name, counted from field 3.
std::vector<std::string> stat_fields(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself hold spaces or ')', so the last ')' is searched.
  // Index 0 is then the state (field 3) and index 1 the parent pid (field 4).
  size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream in(text.substr(close + 1));
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

}  // namespace

// Standard error goes to an anonymous file, read once the program has ended,
// so that neither stream can fill up while the other is read.
std::string capture(const std::vector<std::string>& args, int* status, std::string* err) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw failure("pipe");
  // stderr is captured only when the caller asks for it; otherwise the child inherits the test's
  // stderr.
  int err_fd = err != nullptr ? memfd_create("stderr", MFD_CLOEXEC) : -1;
  if (err != nullptr && err_fd < 0) throw failure("memfd_create");
  Argv argv(args);
  pid_t pid = fork();
  if (pid < 0) throw failure("fork");
  if (pid == 0) {
    // dup2 clears close-on-exec on the new descriptor, so descriptors 0 to 2 survive exec while
    // the original pipe and memfd ends close.
    dup2(out[1], 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 0);
    execv(argv.pointers[0], argv.pointers.data());
    // A failed exec shows up as exit status 127.
    _exit(127);
  }
  // The parent closes its write end so that read sees end-of-file once the child and anything
  // inheriting its stdout have closed theirs.
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int s = 0;
  while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal reports -1.
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  if (err_fd >= 0) {
    err->clear();
    ssize_t n = 0;
    // pread at the current length of err reads the memfd from its start without moving its file
    // offset, and each read continues where the text gathered so far ends.
    while ((n = pread(err_fd, buffer, sizeof buffer, static_cast<off_t>(err->size()))) > 0)
      err->append(buffer, static_cast<size_t>(n));
    close(err_fd);
  }
  return text;
}

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as no display.
  return display != nullptr && *display != 0;
}

// Only a regular file: a FIFO in a file's place (as the special-file tests
// leave them) would hold the reader, and a failure report with it, for ever.
std::string read_file(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool file_exists(const std::string& path) {
  struct stat st {};
  // lstat counts a dangling symbolic link as existing.
  return lstat(path.c_str(), &st) == 0;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream state catches both a file that could not be opened and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// done is called at least once even with a zero timeout, which lets exit_status take a single
// non-blocking look.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

void sleep_for(std::chrono::milliseconds how_long) { std::this_thread::sleep_for(how_long); }

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // Both markers make a record with a bad ending fail exact comparisons visibly: "a\r\nb\n"
      // gives "a" and "b<no CR>"; "a\r\nb" gives "a" and "b<no line end>".
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    } else {
      line += "<no CR>";
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

double cpu_seconds(pid_t pid) {
  std::vector<std::string> f = stat_fields(pid);
  // -1 when the process is gone or its stat has too few fields.
  if (f.size() < 13) return -1;
  // utime and stime are fields 14 and 15, in clock ticks.
  double ticks = std::stod(f[11]) + std::stod(f[12]);
  // Since index 0 is field 3, indexes 11 and 12 are the two tick counts, and dividing by the clock
  // ticks per second gives seconds.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool is_alive(pid_t pid) {
  std::vector<std::string> f = stat_fields(pid);
  // A zombie or dead process counts as ended, and a pid without a stat file gives no fields and
  // false.
  return !f.empty() && f[0] != "Z" && f[0] != "X";
}

std::vector<pid_t> zombie_children(pid_t parent) {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    std::vector<std::string> f = stat_fields(pid);
    // Only zombies whose parent field equals parent, that is children not yet reaped.
    if (f.size() >= 2 && f[0] == "Z" && std::atol(f[1].c_str()) == parent) out.push_back(pid);
  }
  return out;
}

std::vector<std::string> command_line(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  // The trailing NUL ends the loop at the text's end, so no empty last argument is added.
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool holds_open(pid_t pid, const std::string& path) {
  std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fd_dir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    char target[4096];
    std::string link = fd_dir + "/" + entry->d_name;
    // readlink does not NUL-terminate, so only n bytes are compared, and the whole target must
    // equal path. "." and ".." fail readlink and are passed over.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
  }
  closedir(dir);
  return found;
}

// ---- Screen

std::vector<Window> Screen::windows() const {
  std::istringstream in(capture({tools_dir_ + "/x_windows", "list"}));
  std::vector<Window> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Window w;
    int viewable = 0, above = 0, focused = 0;
    // Each line holds id, the three flags, x, y, width, height and stacking position, then the
    // title; a line that does not parse is skipped.
    if (!(fields >> w.id >> viewable >> above >> focused >> w.x >> w.y >> w.width >> w.height >>
          w.stack)) {
      continue;
    }
    w.viewable = viewable != 0;
    w.above = above != 0;
    w.focused = focused != 0;
    std::getline(fields, w.title);
    // Only the separating blank is removed, so spaces inside the title stay.
    if (!w.title.empty() && w.title[0] == ' ') w.title.erase(0, 1);
    out.push_back(w);
  }
  return out;
}

std::optional<Window> first_viewable(const std::vector<Window>& windows,
                                     const std::string& prefix) {
  for (const Window& w : windows) {
    // rfind at position 0 is a starts-with test; the first match in the tool's order wins.
    if (w.viewable && w.title.rfind(prefix, 0) == 0) return w;
  }
  return std::nullopt;
}

// Runs the tool afresh on each call and keeps every viewable match, not only the first.
std::vector<Window> Screen::viewable(const std::string& prefix) const {
  std::vector<Window> out;
  for (const Window& w : windows()) {
    if (w.viewable && w.title.rfind(prefix, 0) == 0) out.push_back(w);
  }
  return out;
}

bool Screen::close(const std::string& title) const {
  int status = 0;
  // Success means exit status 0; the tool's output is discarded.
  capture({tools_dir_ + "/x_windows", "close", title}, &status);
  return status == 0;
}

bool Screen::close_window(const std::string& id) const {
  int status = 0;
  capture({tools_dir_ + "/x_windows", "close-id", id}, &status);
  return status == 0;
}

bool Screen::kill_client(const std::string& id) const {
  int status = 0;
  capture({tools_dir_ + "/x_windows", "kill-client", id}, &status);
  return status == 0;
}

uint32_t Screen::pixel(int x, int y) const {
  std::string text =
      capture({tools_dir_ + "/x_windows", "pixel", std::to_string(x), std::to_string(y)});
  // The tool's text is read as hexadecimal: "0000ff" gives 0x0000FF. Output that does not parse
  // gives 0.
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

Screen::Managed Screen::window_manager_view(const std::string& id) const {
  std::istringstream in(capture({tools_dir_ + "/x_windows", "wm", id}));
  Managed out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key, word;
    fields >> key;
    // Lines are keyed by their first word; unknown keys are ignored, and a missing line leaves its
    // field at the default.
    if (key == "managed") {
      fields >> word;
      out.managed = word == "1";
    } else if (key == "frame") {
      int value = 0;
      while (fields >> value) out.frame.push_back(value);
    } else if (key == "actions" || key == "state") {
      while (fields >> word) (key == "actions" ? out.actions : out.states).push_back(word);
    }
  }
  return out;
}

std::vector<uint32_t> Screen::region(int x, int y, int width, int height) const {
  std::istringstream in(
      capture({tools_dir_ + "/x_windows", "region", std::to_string(x), std::to_string(y),
               std::to_string(width), std::to_string(height)}));
  std::vector<uint32_t> out;
  std::string line;
  while (std::getline(in, line))
    out.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16)));
  // A count that differs from width times height empties the result, so a partial region is never
  // compared: a 2 by 3 region needs 6 lines.
  if (out.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) out.clear();
  return out;
}

bool Screen::key(const std::string& combo) const {
  int status = 0;
  capture({tools_dir_ + "/x_windows", "key", combo}, &status);
  return status == 0;
}

bool Screen::click(int x, int y) const {
  int status = 0;
  capture({tools_dir_ + "/x_windows", "click", std::to_string(x), std::to_string(y)}, &status);
  return status == 0;
}

void Screen::shoot(const std::string& png) const {
  // No status is asked for, so a failed screenshot goes unnoticed.
  capture({"/usr/bin/import", "-window", "root", png});
}

// ---- XServer

XServer::XServer() {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw failure("pipe");
  Argv argv(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"});
  pid_ = fork();
  if (pid_ < 0) throw failure("fork");
  if (pid_ == 0) {
    // Its own process group, so the kiosk's group kills do not reach the server.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    dup2(ready[1], 3);
    execvp(argv.pointers[0], argv.pointers.data());
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c = 0;
  for (;;) {
    pollfd p{ready[0], POLLIN, 0};
    // Each byte is waited for up to 30 seconds; a timeout or error ends the loop with what was
    // read so far.
    if (poll(&p, 1, 30000) <= 0) break;
    ssize_t n = read(ready[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    // The child is reaped before throwing, because no destructor runs for an object whose
    // constructor throws.
    stop();
    throw std::runtime_error("Xvfb did not start");
  }
  // A written "99" becomes ":99".
  display_ = ":" + number;
}

XServer::~XServer() { stop(); }

void XServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // SIGTERM first, then up to 10 seconds of polling before SIGKILL.
  if (!wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(10),
                  std::chrono::milliseconds(10))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // -1 makes later calls, such as the destructor's after an explicit stop, do nothing.
  pid_ = -1;
}

// ---- Acceptor

Running::Running(const std::vector<std::string>& args) {
  Argv argv(args);
  pid_ = fork();
  if (pid_ < 0) throw failure("fork");
  if (pid_ == 0) {
    execv(argv.pointers[0], argv.pointers.data());
    _exit(127);
  }
}

// Killing and reaping at scope end removes the program, and any window it shows, before the test
// goes on.
Running::~Running() {
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Acceptor::Acceptor(const std::string& tools_dir, const std::string& link, const std::string& tag) {
  int to[2], from[2];
  // to carries commands to the simulator's stdin and from carries its answers back.
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) throw failure("pipe");
  Argv argv({tools_dir + "/bill_acceptor", link});
  // The tag lets kill_all find the simulator too.
  Environment env(tag, {});
  pid_ = fork();
  if (pid_ < 0) throw failure("fork");
  if (pid_ == 0) {
    setpgid(0, 0);
    dup2(to[0], 0);
    dup2(from[1], 1);
    execve(argv.pointers[0], argv.pointers.data(), env.pointers.data());
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  to_ = to[1];
  from_ = from[0];
  // A simulator that refuses to start is still reaped: no destructor runs.
  std::string ready;
  try {
    ready = read_line();
  } catch (...) {
    stop();
    throw;
  }
  // The simulator's first line must be "ready " followed by its device; anything else is reported
  // and the simulator stopped.
  if (ready.rfind("ready ", 0) != 0) {
    stop();
    throw std::runtime_error("bill_acceptor: " + ready);
  }
  // Six characters skip "ready ": "ready X" gives "X".
  device_ = ready.substr(6);
}

Acceptor::~Acceptor() { stop(); }

void Acceptor::stop() {
  if (to_ >= 0) {
    // "quit" asks the simulator to end; closing the pipe also gives it end-of-file.
    write_to_pipe(to_, "quit\n");
    close(to_);
    to_ = -1;
  }
  if (from_ >= 0) close(from_);
  from_ = -1;
  if (pid_ > 0) {
    // Two seconds of grace, then SIGKILL. Each member is reset to -1, so the destructor's second
    // call does nothing.
    bool ended = wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                            std::chrono::milliseconds(2000), std::chrono::milliseconds(10));
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
}

std::string Acceptor::read_line() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // pending_ holds bytes already read, since one read may carry several lines or part of one.
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One 60-second deadline covers the whole line; a poll that times out only loops back to this
    // check.
    if (left.count() <= 0) throw std::runtime_error("bill_acceptor does not answer");
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(from_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End-of-file means the simulator has exited.
    if (n <= 0) throw std::runtime_error("bill_acceptor ended");
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string Acceptor::command(const std::string& line) {
  std::string text = line + "\n";
  // One command line out, exactly one answer line back.
  if (write_to_pipe(to_, text) != static_cast<ssize_t>(text.size())) {
    throw failure("write to bill_acceptor");
  }
  std::string answer = read_line();
  if (answer.rfind("sent ", 0) == 0) {
    // The last word of a "sent" answer is stored as a number; a non-numeric last word makes stoll
    // throw.
    last_sent_ns_ = std::stoll(answer.substr(answer.rfind(' ') + 1));
  } else if (answer.rfind("ready ", 0) == 0) {
    device_ = answer.substr(6);
  }
  return answer;
}

// ---- Kiosk

Kiosk::Kiosk(Build build) : build_(std::move(build)), screen_(build_.tools_dir) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kiosk-e2e.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the directory's name.
  if (mkdtemp(pattern.data()) == nullptr) throw failure("mkdtemp");
  dir_ = pattern;
  tag_ = "KIOSK_E2E_TAG=" + dir_;

  // The program directory is the executable's own: a link or a copy, never a
  // symbolic link.
  std::string exe = path("TWtime32.exe");
  // A hard link fails across filesystems; the copy is then made executable.
  if (link(build_.kiosk_exe.c_str(), exe.c_str()) != 0) {
    write_file(exe, read_file(build_.kiosk_exe));
    chmod(exe.c_str(), 0755);
  }

  // Fake helpers: each appends "PID NAME [ARG]..." to starts.txt.
  std::string record =
      "#!/bin/sh\nline=\"$$ ${0##*/}\"\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n"
      "printf '%s\\n' \"$line\" >> " +
      shell_quote(path("starts.txt")) + "\n";
  // $$ is the shell's pid, which exec keeps, so for tasgrove.exe the recorded pid is also the key
  // catcher's.
  for (const char* name : {"vorlund.exe", "quessin.exe", "pembril.exe", "z.exe", "dolbran.exe"}) {
    write(name, record);
  }
  // The session program: the window that has the focus when the session ends.
  write("tasgrove.exe", record + "exec " + shell_quote(build_.tools_dir + "/key_catcher") + " " +
                            shell_quote(path("keys.txt")) + "\n");
  for (const char* name :
       {"vorlund.exe", "quessin.exe", "pembril.exe", "z.exe", "dolbran.exe", "tasgrove.exe"}) {
    chmod(path(name).c_str(), 0755);
  }
}

Kiosk::~Kiosk() {
  // Everything is ended before removal, so no process writes into the directory while it is
  // deleted.
  kill_all();
  capture({"/bin/rm", "-rf", dir_});
}

void Kiosk::write(const std::string& name, const std::string& content) const {
  write_file(path(name), content);
}

std::string Kiosk::read(const std::string& name) const { return read_file(path(name)); }

pid_t Kiosk::start(const std::vector<std::string>& args) {
  // The full path of the linked executable is the one is_copy compares against /proc/<pid>/exe.
  std::vector<std::string> all{path("TWtime32.exe")};
  all.insert(all.end(), args.begin(), args.end());
  return run(all);
}

pid_t Kiosk::run(const std::vector<std::string>& command) {
  Argv argv(command);
  // The kiosk must draw on the test's X display, not offscreen.
  Environment env(tag_, {"QT_QPA_PLATFORM"}, environment);
  std::string out = path("kiosk.out");
  pid_t pid = fork();
  if (pid < 0) throw failure("fork");
  if (pid == 0) {
    // Its own process group, so kill_all's kill of -child reaches the descendants that stay in
    // that group.
    setpgid(0, 0);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Appending lets every copy and its helpers share kiosk.out.
    int log = open(out.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    execve(argv.pointers[0], argv.pointers.data(), env.pointers.data());
    _exit(127);
  }
  // Recorded so that kill_all reaps it.
  children_.push_back(pid);
  return pid;
}

std::optional<int> Kiosk::exit_status(pid_t pid, std::chrono::milliseconds timeout) {
  wait_until(
      [&] {
        // A reaped status is kept because a second waitpid on the same pid would fail.
        if (statuses_.count(pid) != 0) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          // A signal shows as 128 plus its number: SIGKILL (9) gives 137.
          statuses_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        }
        return false;
      },
      timeout, std::chrono::milliseconds(20));
  auto found = statuses_.find(pid);
  if (found == statuses_.end()) return std::nullopt;
  return found->second;
}

// A program that a copy is starting runs the kiosk's file too until its own
// takes over: the kernel marks it as forked and not yet executed.
bool Kiosk::is_copy(pid_t pid) const {
  constexpr unsigned long kForkedNoExec = 0x40;
  char target[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  // Only processes whose executable is this directory's TWtime32.exe count, so kiosks from other
  // test directories are excluded.
  if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path("TWtime32.exe")) return false;
  std::vector<std::string> f = stat_fields(pid);
  // State is field 3, flags field 9.
  return f.size() > 6 && f[0] != "Z" && f[0] != "X" && (std::stoul(f[6]) & kForkedNoExec) == 0;
}

std::vector<pid_t> Kiosk::running_copies() const {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    if (is_copy(pid)) out.push_back(pid);
  }
  return out;
}

// Through a process descriptor, taken before the process is checked: a copy
// that ends in between may leave its id to another program, which the check
// then turns down; and the descriptor names one process, so the signal never
// reaches a later holder of the id.
int Kiosk::signal_copies(int signal) const {
  int sent = 0;
  for (pid_t pid : running_copies()) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    // is_copy is checked again after the descriptor is taken, and the signal goes through the
    // descriptor; the return is the number of signals delivered.
    if (is_copy(pid) && syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0) ++sent;
    close(pidfd);
  }
  return sent;
}

std::vector<Start> Kiosk::starts() const {
  std::istringstream in(read("starts.txt"));
  std::vector<Start> out;
  std::string line;
  while (std::getline(in, line)) {
    size_t blank = line.find(' ');
    // Lines without a blank are skipped; the pid comes from the leading digits.
    if (blank == std::string::npos) continue;
    out.push_back({static_cast<pid_t>(std::atol(line.c_str())), line.substr(blank + 1)});
  }
  // Process ids are handed out in rising order, so they give the order in
  // which the kiosk started the helpers, whichever wrote its record first.
  // They wrap round at the kernel's limit: the first start is the one after
  // the widest gap between the ids in use.
  std::stable_sort(out.begin(), out.end(),
                   [](const Start& a, const Start& b) { return a.pid < b.pid; });
  if (out.size() > 1) {
    long pid_max = std::atol(read_file("/proc/sys/kernel/pid_max").c_str());
    // A fixed limit is used when pid_max cannot be read.
    if (pid_max <= 0) pid_max = 4194304;
    size_t first = 0;
    long widest = -1;
    for (size_t i = 0; i < out.size(); ++i) {
      size_t next = (i + 1) % out.size();
      // With a limit of 100 and ids 3, 98 and 99, the gaps are 95, 1 and 4 (wrapping from 99 to
      // 3); the widest is before 98, so the order becomes 98, 99, 3.
      long gap = out[next].pid - out[i].pid + (next == 0 ? pid_max : 0);
      if (gap > widest) {
        widest = gap;
        first = next;
      }
    }
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }
  return out;
}

std::vector<std::string> Kiosk::start_lines() const {
  std::vector<std::string> out;
  for (const Start& s : starts()) out.push_back(s.line);
  return out;
}

size_t Kiosk::count_starts(const std::string& line) const {
  std::vector<std::string> lines = start_lines();
  // Whole lines are compared, so "pembril.exe" counts only starts recorded without arguments.
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

Acceptor& Kiosk::acceptor() {
  // Created on the first call and reused afterwards; kill_all resets it, so the next call starts a
  // new simulator.
  if (!acceptor_) acceptor_ = std::make_unique<Acceptor>(build_.tools_dir, path("COM2"), tag_);
  return *acceptor_;
}

bool Kiosk::wait_port_open(pid_t pid, std::chrono::milliseconds timeout) {
  // Calling acceptor() here starts a simulator if none exists yet.
  return wait_until([&] { return holds_open(pid, acceptor().device()); }, timeout);
}

std::string Kiosk::report() const {
  std::string out = "program directory " + dir_ + "\n";
  for (const char* name : {"starts.txt", "log.txt", "timeleft.txt", "keys.txt"}) {
    out += "---- " + std::string(name) + "\n" + read(name);
  }
  std::string kiosk_out = read("kiosk.out");
  // Only the last 4000 characters of the output are kept.
  if (kiosk_out.size() > 4000) kiosk_out = "..." + kiosk_out.substr(kiosk_out.size() - 4000);
  out += "---- kiosk output\n" + kiosk_out + "---- windows\n";
  for (const Window& w : screen_.windows()) {
    out += w.id + (w.viewable ? " viewable" : " hidden") + (w.above ? " above" : "") +
           (w.focused ? " focused" : "") + " stack " + std::to_string(w.stack) + " " +
           std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
           std::to_string(w.height) + " \"" + w.title + "\"\n";
  }
  return out;
}

void Kiosk::kill_all() {
  // The simulator is stopped first, with its quit line and grace period.
  acceptor_.reset();
  // Everything started from this directory carries its tag, also programs
  // that the kiosk started detached and copies that restarted themselves.
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> tagged;
    for (pid_t pid : all_pids()) {
      // The test process itself is never signalled, and zombies are passed over since they cannot
      // be killed further.
      if (pid != getpid() && is_alive(pid) && has_environment_entry(pid, tag_)) {
        tagged.push_back(pid);
      }
    }
    for (pid_t child : children_) {
      if (statuses_.count(child) == 0) kill(-child, SIGKILL);
    }
    if (tagged.empty()) break;
    for (pid_t pid : tagged) kill(pid, SIGKILL);
    sleep_for(std::chrono::milliseconds(20));
  }
  // Children are reaped so that none stay zombies, and their statuses are recorded so that
  // exit_status still answers afterwards.
  for (pid_t child : children_) {
    if (statuses_.count(child) != 0) continue;
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
      statuses_[child] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
}

}  // namespace e2e
