// A bill acceptor on a pseudo-terminal, for the tests and the demo: what it
// does and its commands are in kHelp below (bill_acceptor --help).
// Uses nothing but the C library.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// %s takes the program name, argv[0].
constexpr const char* kUsage = "usage: %s LINK [--send \"cmd; cmd; ...\"] | --help\n";

constexpr const char* kHelp = R"(
A bill acceptor on a pseudo-terminal, for the tests and the demo.

It creates a pseudo-terminal (a /dev/pts/N device, raw, 300 baud) and a
symbolic link LINK to it, which a program opens as its serial port: for the
kiosk, LINK is COM2 in the program directory. A stale symbolic link at LINK
is replaced; any other file there is left alone and the tool stops. While the
link is made, LINK.new<pid> exists for a moment. Nothing else is created. The
link is removed on hangup, on quit, at the end of the input and on SIGTERM,
SIGINT or SIGHUP.

Commands run first from --send (separated by ";"), then from standard input,
one per line, until quit or the end of the input:
  dollars N        insert N one-dollar bills: N dollar bytes (F8)
  bytes F8 00 FE   write any bytes, in hexadecimal
  sleep S          wait S seconds (fractions allowed)
  hangup           the device goes away: the line closes and LINK is removed
  reconnect        a new device appears at LINK
  quit             end

Every command answers on standard output with one line:
  ready DEVICE     the device exists and LINK points to it (also at start)
  sent N T         N bytes written; T is CLOCK_MONOTONIC in ns right after
  lost N           N bytes dropped: nobody holds the line open (a real serial
                   line loses what arrives while its port is closed)
  gone             after hangup
  slept            after sleep
  error TEXT       a command that could not run

Example: bill_acceptor demo/COM2, then type "dollars 1" and Enter.
)";

// g_master is -1 whenever no pseudo-terminal is open; every path that closes the master resets it.
std::string g_link;
int g_master = -1;
std::string g_device;
// The link's path for the signal handler (no allocation there).
char g_link_c[4096];

// Each answer is flushed at once, so a program reading the piped output sees every line as soon as
// the command finishes.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // tv_sec is widened to 64 bits before multiplying, so the seconds times 10^9 cannot overflow a
  // narrower time_t.
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Whether LINK is a symbolic link that points to our device.
bool link_is_ours() {
  char target[4096];
  // readlink does not add a terminator, so one byte is kept free for it. A target that does not
  // fit is cut short and then does not match.
  ssize_t n = readlink(g_link.c_str(), target, sizeof target - 1);
  if (n < 0) return false;
  target[n] = 0;
  return g_device == target;
}

void remove_link() {
  // A link that now points somewhere else, for example one made by another process, is left alone.
  if (link_is_ours()) unlink(g_link.c_str());
}

// Points LINK at the device, replacing a stale link but never a real file.
bool make_link(std::string& error) {
  struct stat st {};
  // lstat examines the link itself rather than its target. A missing path makes lstat fail and is
  // allowed through.
  if (lstat(g_link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = g_link + " exists and is not a symbolic link";
    return false;
  }
  // The link is made under a temporary name and then renamed over LINK. rename replaces the old
  // entry in one step, so LINK is never missing in between.
  std::string temp = g_link + ".new" + std::to_string(getpid());
  // A leftover temporary file with this process id would make symlink fail with EEXIST.
  unlink(temp.c_str());
  if (symlink(g_device.c_str(), temp.c_str()) != 0) {
    error = errno_text("symlink " + temp);
    return false;
  }
  if (rename(temp.c_str(), g_link.c_str()) != 0) {
    error = errno_text("rename to " + g_link);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

void hang_up() {
  if (g_master < 0) return;
  // The link is removed before the master is closed, while link_is_ours can still compare against
  // g_device.
  remove_link();
  close(g_master);
  g_master = -1;
}

bool connect(std::string& error) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno_text("posix_openpt");
    return false;
  }
  const char* name = nullptr;
  // grantpt, unlockpt and ptsname must succeed in this order before the device end can be opened.
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || (name = ptsname(fd)) == nullptr) {
    error = errno_text("pseudo-terminal setup");
    close(fd);
    return false;
  }
  // The name is copied because ptsname returns a static buffer that a later call may overwrite.
  std::string device = name;
  termios raw{};
  // If the attributes cannot be read, the terminal keeps its defaults and setup continues.
  if (tcgetattr(fd, &raw) == 0) {
    cfmakeraw(&raw);
    cfsetispeed(&raw, B300);
    cfsetospeed(&raw, B300);
    tcsetattr(fd, TCSANOW, &raw);
  }
  // Opening and closing the device end once makes the master report a hangup
  // whenever no reader holds the line, which is how lost bytes are told.
  int slave = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    error = errno_text("open " + device);
    close(fd);
    return false;
  }
  close(slave);
  g_master = fd;
  // g_device must be set before make_link, which points the link at it; on failure the master is
  // closed and reset.
  g_device = device;
  if (!make_link(error)) {
    close(g_master);
    g_master = -1;
    return false;
  }
  return true;
}

// Whether a reader holds the device end open.
bool line_has_reader() {
  pollfd p{g_master, POLLOUT, 0};
  // A zero timeout makes this a check that does not block. When poll itself fails, the line counts
  // as having no reader and the bytes are reported lost.
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

void send_bytes(const std::vector<unsigned char>& bytes) {
  if (g_master < 0 || !line_has_reader()) {
    say("lost " + std::to_string(bytes.size()));
    return;
  }
  size_t done = 0;
  // write may take only part of the bytes, so the loop continues from where it stopped; EINTR
  // retries.
  while (done < bytes.size()) {
    ssize_t n = write(g_master, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      say(errno_text("error write"));
      return;
    }
    done += static_cast<size_t>(n);
  }
  say("sent " + std::to_string(bytes.size()) + " " + std::to_string(monotonic_ns()));
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool parse_long(const std::string& word, int base, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, base);
  // errno is cleared beforehand so that an out-of-range value (ERANGE) is caught, and the whole
  // word must be consumed. For example, "F8" in base 16 gives 248, while "F8x" and "" are
  // rejected.
  return errno == 0 && end != word.c_str() && *end == 0;
}

// Runs one command; false when the program should end.
bool run(const std::string& line) {
  std::vector<std::string> w = words_of(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  if (cmd == "quit") return false;
  if (cmd == "dollars") {
    long n = 0;
    // N = 0 is accepted and sends zero bytes, answering "sent 0 T" or "lost 0".
    if (w.size() != 2 || !parse_long(w[1], 10, n) || n < 0 || n > 100000) {
      say("error usage: dollars N");
      return true;
    }
    send_bytes(std::vector<unsigned char>(static_cast<size_t>(n), 0xF8));
  } else if (cmd == "bytes") {
    std::vector<unsigned char> bytes;
    for (size_t i = 1; i < w.size(); ++i) {
      long v = 0;
      if (!parse_long(w[i], 16, v) || v < 0 || v > 255) {
        say("error not a hexadecimal byte: " + w[i]);
        return true;
      }
      bytes.push_back(static_cast<unsigned char>(v));
    }
    send_bytes(bytes);
  } else if (cmd == "sleep") {
    char* end = nullptr;
    double s = w.size() == 2 ? std::strtod(w[1].c_str(), &end) : -1;
    // end is only set when there are two words, and || stops before *end is read otherwise. !(s >=
    // 0) also rejects NaN.
    if (w.size() != 2 || *end != 0 || !(s >= 0)) {
      say("error usage: sleep SECONDS");
      return true;
    }
    // The seconds are split into whole and fractional parts: 1.5 becomes {1, 500 000 000 ns}.
    timespec ts{static_cast<time_t>(s), static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
    // nanosleep writes the time still remaining back into ts, so an interrupted sleep resumes with
    // only what is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    say("slept");
  } else if (cmd == "hangup") {
    hang_up();
    say("gone");
  } else if (cmd == "reconnect") {
    // The old device is dropped first, so LINK ends up pointing at a newly created
    // pseudo-terminal.
    hang_up();
    std::string error;
    if (connect(error)) {
      say("ready " + g_device);
    } else {
      say("error " + error);
    }
  } else {
    say("error unknown command: " + cmd);
  }
  return true;
}

// Only unlink and _exit are called here, both safe inside a signal handler. The path comes from
// g_link_c, which is filled before the handlers are installed.
void on_signal(int) {
  // Leave no dangling link behind when stopped from outside.
  unlink(g_link_c);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  bool have_script = false;
  // This first pass looks for --help anywhere and skips the argument of --send, so a script that
  // reads "--help" is not taken as an option.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--send") {
      ++i;  // its script is not an option
    } else if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, argv[0]);
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --send as the last argument, a second LINK, or any other option falls through to the else
    // branch. That branch clears g_link and leads to the usage message with status 2.
    if (arg == "--send" && i + 1 < argc) {
      script = argv[++i];
      have_script = true;
    } else if (g_link.empty() && !arg.empty() && arg[0] != '-') {
      g_link = arg;
    } else {
      g_link.clear();
      break;
    }
  }
  // The length check ensures that strcpy fits the path and its terminator into g_link_c.
  if (g_link.empty() || g_link.size() >= sizeof g_link_c) {
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  std::strcpy(g_link_c, g_link.c_str());
  // A reader gone mid-write must not kill us; write reports the error.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  if (!connect(error)) {
    std::fprintf(stderr, "bill_acceptor: %s\n", error.c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  say("ready " + g_device);

  bool going = true;
  if (have_script) {
    size_t start = 0;
    // Using <= runs the piece after a trailing ";" as well. That piece is empty, and run treats
    // empty lines as no-ops, so "a;b;" runs a, b and nothing else.
    while (going && start <= script.size()) {
      size_t end = script.find(';', start);
      if (end == std::string::npos) end = script.size();
      going = run(script.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string line;
  while (going) {
    int c = std::getchar();
    if (c == EOF) break;
    if (c == '\n') {
      going = run(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without a newline still runs, unless an earlier quit ended the input.
  if (going && !line.empty()) run(line);
  // Reached on quit and at the end of the input; the link is removed only if it still points at
  // this device.
  hang_up();
  return 0;
}
