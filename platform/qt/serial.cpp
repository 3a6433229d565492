#include "platform/qt/serial.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/errors.h"
#include "platform/qt/files.h"

namespace kiosk {

namespace {

std::string user_name() {
  const passwd* user = ::getpwuid(::geteuid());
  return user ? user->pw_name : "the kiosk's user";
}

}  // namespace

// Tells the operator once, and throws.
void QtSerialPort::open_failed(const std::string& path, int err) {
  const std::string reason = err == EBUSY ? "held by another program" : std::strerror(err);
  std::string message = "the bill acceptor's serial port " + path + " cannot be opened: " + reason;
  if (err == EACCES || err == EPERM)
    message += "; add " + user_name() + " to the group dialout (usermod -aG dialout " +
               user_name() + ") and log in again";
  diagnostics_.problem(kPortCause, message + "; bills are not counted until it opens");
  throw PlatformError("cannot open " + path + ": " + reason);
}

QtSerialPort::QtSerialPort(Diagnostics& diagnostics, std::string program_dir, std::string fallback)
    : diagnostics_(diagnostics),
      program_dir_(std::move(program_dir)),
      fallback_(std::move(fallback)) {
  reopen_.setInterval(1000);
  QObject::connect(&reopen_, &QTimer::timeout, &reopen_, [this] { try_reopen(); });
}

QtSerialPort::~QtSerialPort() {
  close_device();
  retired_.clear();
}

std::string QtSerialPort::device() const {
  // lstat: a link whose adaptor is unplugged still names the port.
  std::string link = native_path(program_dir_) + "/COM2";
  struct stat st {};
  return ::lstat(link.c_str(), &st) == 0 ? link : fallback_;
}

void QtSerialPort::set_rts_enable(bool on) {
  rts_ = on;
  set_lines();
}

void QtSerialPort::set_dtr_enable(bool on) {
  dtr_ = on;
  set_lines();
}

void QtSerialPort::set_port_open(bool open) {
  if (!open) {
    open_ = false;
    reopen_.stop();
    close_device();
    queue_.clear();
    return;
  }
  if (open_) throw PlatformError("cannot open " + opened_ + ": the port is already open");
  opened_ = device();
  try {
    open_device(opened_);
  } catch (const PlatformError&) {
    // The cycle means the port to be open: look for the device once a second
    // (an adaptor plugged in later, a permission fixed) until it is closed.
    reopen_.start();
    throw;
  }
  queue_.clear();
  open_ = true;
}

void QtSerialPort::try_reopen() {
  try {
    // After a hangup, the device that hung up, not whatever port 2 would name
    // now: the link of an unplugged adaptor may be gone meanwhile. After a
    // failed opening, port 2 as it is named now.
    const std::string path = open_ ? opened_ : device();
    open_device(path);
    opened_ = path;
    open_ = true;
    reopen_.stop();
  } catch (const PlatformError&) {
    // Still not there: try again at the next tick.
  }
}

void QtSerialPort::open_device(const std::string& path) {
  // EBUSY: a program that took exclusive use holds the line.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) open_failed(path, errno);
  // One reader only, or another would take dollar bytes without trace. A
  // program that opened the line before us is seen by the lock that serial
  // programs take on their device (flock); exclusive use (TIOCEXCL) then
  // refuses every later opener that lacks the privilege to override it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    open_failed(path, err);
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    int err = errno;
    ::close(fd);
    open_failed(path, err);
  }
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B300);
  ::cfsetospeed(&tio, B300);
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 1: with nothing waiting a non-blocking read fails with EAGAIN, so
  // that a read of 0 bytes means the line has hung up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    int err = errno;
    ::close(fd);
    open_failed(path, err);
  }
  // The port opens with an empty queue: what came while it was closed is lost.
  ::tcflush(fd, TCIFLUSH);
  fd_ = fd;
  if (int err = apply_lines()) {
    close_device();
    open_failed(path, err);
  }
  drop_retired();
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QSocketNotifier* notifier = notifier_.get();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
    QSocketNotifier* outer = std::exchange(signalling_, notifier);
    readable();
    signalling_ = outer;
  });
  diagnostics_.cleared(kPortCause);
}

void QtSerialPort::close_device() {
  if (notifier_) {
    notifier_->setEnabled(false);
    retired_.push_back(std::move(notifier_));
  }
  drop_retired();
  if (fd_ >= 0) {
    // A pseudo-terminal keeps exclusive use after its last close.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  fd_ = -1;
}

// A notifier may not be deleted inside its own signal, and deleteLater()
// never runs here: the kiosk dispatches events itself and never enters an
// event loop's exec(). So a closed notifier waits until the next open or close.
void QtSerialPort::drop_retired() {
  std::erase_if(retired_, [this](const auto& notifier) { return notifier.get() != signalling_; });
}

int QtSerialPort::apply_lines() {
  int raise = (rts_ ? TIOCM_RTS : 0) | (dtr_ ? TIOCM_DTR : 0);
  int lower = (rts_ ? 0 : TIOCM_RTS) | (dtr_ ? 0 : TIOCM_DTR);
  for (auto [request, bits] : {std::pair{TIOCMBIS, raise}, std::pair{TIOCMBIC, lower}}) {
    // A pseudo-terminal has no modem lines (ENOTTY); reading works all the same.
    if (bits && ::ioctl(fd_, request, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
      return errno;
  }
  return 0;
}

void QtSerialPort::set_lines() {
  if (fd_ < 0) return;
  if (int err = apply_lines()) throw_os_error("cannot set the modem lines of", opened_, err);
}

void QtSerialPort::readable() {
  if (fd_ < 0) return;
  bool gone = false;
  size_t before = queue_.size();
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      queue_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    gone = true;  // end of file or an error: the device hung up
    break;
  }
  if (gone) hung_up();
  if (queue_.size() == before || !on_comm_) return;
  comm_event_ = kEventReceive;
  // Nothing may cross into Qt's event dispatch.
  try {
    on_comm_();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "serial receive handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "serial receive handler failed\n");
  }
}

// A hung-up tty stays readable for ever, so a notifier on it would spin:
// drop the descriptor now and look for the device once a second.
void QtSerialPort::hung_up() {
  close_device();
  if (open_) reopen_.start();
}

std::string QtSerialPort::input() {
  std::string bytes;
  bytes.swap(queue_);
  return bytes;
}

}  // namespace kiosk
