#include "platform/qt/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QStringList>
#include <QTime>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "platform/errors.h"
#include "platform/qt/files.h"

namespace kiosk {

namespace {

struct Now {
  std::tm local{};
  long nanos = 0;
};

Now now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  Now n;
  localtime_r(&ts.tv_sec, &n.local);
  n.nanos = ts.tv_nsec;
  return n;
}

std::string executable_dir() {
  std::string exe(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0) return {};
  exe.resize(static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// FNV-1a: a stable key for the fallback lock file of a directory.
std::string directory_key(const std::string& dir) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : dir) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The copy lock is a lock on the first byte of a lock file, owned by the open
// file rather than the process; its descriptor closes on exec, so a started
// program never inherits the hold.
bool lock_byte(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// A lock file that opens at once and is a regular file: a FIFO or a device
// put in its place must neither hang nor serve.
int open_lock_file(const std::string& path) {
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// The long time form without its time-zone field: the times shown carry no zone.
QString time_format_without_zone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

}  // namespace

QtSystem::QtSystem(std::string program_dir) : dir_(std::move(program_dir)) {
  if (dir_.empty()) {
    dir_ = executable_dir();
    dir_known_ = !dir_.empty();
  }
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (dir_ == "/") dir_.clear();
}

QtSystem::~QtSystem() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

float QtSystem::seconds_since_midnight() {
  Now n = now();
  int whole = n.local.tm_hour * 3600 + n.local.tm_min * 60 + n.local.tm_sec;
  float seconds = static_cast<float>(whole + n.nanos / 1e9);
  // Single precision would round 86399.999 up to the next whole second.
  if (seconds >= static_cast<float>(whole + 1))
    seconds = std::nextafter(static_cast<float>(whole + 1), 0.0f);
  return seconds;
}

int64_t QtSystem::monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string QtSystem::time_text() {
  Now n = now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", n.local.tm_hour, n.local.tm_min,
                n.local.tm_sec);
  return text;
}

std::string QtSystem::date_text() {
  Now n = now();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", n.local.tm_mon + 1, n.local.tm_mday,
                n.local.tm_year + 1900);
  return text;
}

std::string QtSystem::general_date(const DateTime& when) {
  return general_date(when, QLocale::system());
}

std::string QtSystem::general_date(const DateTime& when, const QLocale& locale) {
  QDate date(when.year, when.month, when.day);
  QTime time(when.hour, when.minute, when.second);
  if (!date.isValid() || !time.isValid()) throw PlatformError("invalid date and time");
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (time != QTime(0, 0))
    text += u' ' +
            locale.toString(time, time_format_without_zone(locale.timeFormat(QLocale::LongFormat)));
  return text.toStdString();
}

std::string QtSystem::program_dir() {
  if (!dir_known_) throw PlatformError("cannot find the program's directory");
  return dir_;
}

std::string QtSystem::fallback_lock_file(const std::string& dir) {
  return "/tmp/kiosk-" + directory_key(dir) + ".lock";
}

void QtSystem::open_lock() {
  if (lock_fd_ >= 0) return;
  lock_fd_ = open_lock_file(dir_ + "/.kiosk.lock");
  if (lock_fd_ < 0) lock_fd_ = open_lock_file(fallback_lock_file(dir_));
  if (lock_fd_ < 0)
    throw PlatformError("cannot open the copy lock in " + dir_ +
                        " or /tmp: " + std::strerror(errno));
}

// Every copy that has asked holds a read lock; a copy that can turn its hold
// into a write lock is alone. The change of lock type is atomic: of copies
// that ask at the same moment only one gets the write lock, and a refused
// change leaves the read lock held. The kernel drops the hold of a copy that
// dies, even by SIGKILL.
bool QtSystem::other_copy_running() {
  open_lock();
  if (lock_byte(lock_fd_, F_WRLCK)) {
    lock_byte(lock_fd_, F_RDLCK);  // a downgrade always succeeds
    return false;
  }
  if (errno != EAGAIN && errno != EACCES)
    throw PlatformError(std::string("cannot test the copy lock: ") + std::strerror(errno));
  // This copy counts as running from now on, also when it runs beside the
  // other one. A write lock is held only for the moment of another copy's
  // test, so the read lock comes at once or after a short wait.
  for (int tries = 0; !lock_byte(lock_fd_, F_RDLCK); ++tries) {
    if ((errno != EAGAIN && errno != EACCES) || tries == 5000)
      throw PlatformError(std::string("cannot hold the copy lock: ") + std::strerror(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string QtSystem::command_line() {
  QStringList args;
  if (QCoreApplication::instance()) {
    args = QCoreApplication::arguments();
  } else {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t start = 0; start < raw.size();) {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      args << QString::fromLocal8Bit(raw.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!args.isEmpty()) args.removeFirst();
  return args.join(u' ').toStdString();
}

void QtSystem::end_program() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(failed_ ? 1 : 0);
}

void QtSystem::beep() {
  if (!qGuiApp) throw PlatformError("cannot beep: no window system");
  QApplication::beep();
}

}  // namespace kiosk
