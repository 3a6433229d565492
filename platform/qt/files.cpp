#include "platform/qt/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/errors.h"

namespace kiosk {

namespace {

constexpr const char* kHiddenAttr = "user.kiosk.hidden";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// Far above any data file of the kiosk: a larger one is refused, not read.
constexpr size_t kMaxReadBytes = size_t{16} << 20;

bool read_only(const struct stat& st) { return (st.st_mode & kWriteBits) == 0; }

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

[[noreturn]] void throw_not_regular(const std::string& action, const std::string& path) {
  throw PlatformError(action + " " + path + ": not a regular file");
}

// Opens a data file that must be a regular file. A FIFO, a device, a
// directory or a socket fails at once: it is looked at before it is opened
// (opening a serial line would move its control lines), the open does not
// wait (for a FIFO's writer), and the open file is checked again.
int open_regular(const std::string& path, int flags, const std::string& action) {
  struct stat st {};
  const bool follow = (flags & O_NOFOLLOW) == 0;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 &&
      !S_ISREG(st.st_mode))
    throw_not_regular(action, path);
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) throw_os_error(action, path, errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw_not_regular(action, path);
  }
  return fd;
}

// Returns 0 or the error that stopped the write.
int write_fully(int fd, const std::string& content, off_t offset) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done,
                         offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void close_checked(int fd, const std::string& path) {
  if (::close(fd) != 0 && errno != EINTR) throw_os_error("cannot write", path, errno);
}

bool is_hidden(const std::string& path) {
  return ::getxattr(path.c_str(), kHiddenAttr, nullptr, 0) >= 0;
}

void set_hidden(const std::string& path, bool hidden) {
  int rc = hidden ? ::setxattr(path.c_str(), kHiddenAttr, "1", 1, 0)
                  : ::removexattr(path.c_str(), kHiddenAttr);
  if (rc == 0 || unsupported(errno) || (!hidden && errno == ENODATA)) return;
  throw_os_error("cannot set the attributes of", path, errno);
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string native_path(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

void throw_os_error(const std::string& action, const std::string& path, int err) {
  throw PlatformError(action + " " + path + ": " + std::strerror(err));
}

std::string QtFiles::read_whole(const std::string& path) {
  const std::string p = native_path(path);
  int fd = open_regular(p, O_RDONLY, "cannot read");
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw_os_error("cannot read", p, err);
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > kMaxReadBytes) {
      ::close(fd);
      throw PlatformError("cannot read " + p + ": larger than 16 MiB");
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

void QtFiles::replace(const std::string& path, const std::string& content) {
  const std::string p = native_path(path);
  struct stat old {};
  bool exists = ::stat(p.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throw_os_error("cannot write", p, errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) throw_os_error("cannot write", p, EISDIR);
    if (!S_ISREG(old.st_mode)) throw_not_regular("cannot write", p);
    if (read_only(old)) throw_os_error("cannot write", p, EACCES);
    if (::access(p.c_str(), W_OK) != 0) throw_os_error("cannot write", p, errno);
  }

  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string temp = dir + "/." + name + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw_os_error("cannot write", p, errno);
  try {
    if (int err = write_fully(fd, content, 0)) throw_os_error("cannot write", p, err);
    mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(fd, mode) != 0) throw_os_error("cannot write", p, errno);
    if (exists && is_hidden(p)) ::fsetxattr(fd, kHiddenAttr, "1", 1, 0);
    if (::fsync(fd) != 0) throw_os_error("cannot write", p, errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0 && errno != EINTR) throw_os_error("cannot write", p, errno);
    if (::rename(temp.c_str(), p.c_str()) != 0) throw_os_error("cannot write", p, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }

  // The rename itself is durable only once the directory is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) throw_os_error("cannot write", p, errno);
  int rc = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  if (rc != 0 && err != EINVAL) throw_os_error("cannot write", p, err);
}

// A link to the log is followed: the operator may keep the log on another disk.
void QtFiles::append(const std::string& path, const std::string& content) {
  const std::string p = native_path(path);
  int fd = open_regular(p, O_WRONLY | O_APPEND | O_CREAT, "cannot write");
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : read_only(st) ? EACCES : 0;
  if (err == 0) err = write_fully(fd, content, 0);
  if (err != 0) {
    ::close(fd);
    throw_os_error("cannot write", p, err);
  }
  close_checked(fd, p);
}

void QtFiles::set_attributes(const std::string& path, int attributes) {
  const std::string p = native_path(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) throw_os_error("cannot set the attributes of", p, errno);
  if (!S_ISREG(st.st_mode)) throw_not_regular("cannot set the attributes of", p);
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = (attributes & kReadOnly) ? (mode & ~kWriteBits) : (mode | S_IWUSR);
  // Changing an extended attribute needs write permission: lift read-only first.
  if (!(mode & S_IWUSR) && ::chmod(p.c_str(), mode | S_IWUSR) != 0)
    throw_os_error("cannot set the attributes of", p, errno);
  try {
    set_hidden(p, (attributes & kHidden) != 0);
  } catch (const PlatformError&) {
    ::chmod(p.c_str(), mode);
    throw;
  }
  if (::chmod(p.c_str(), wanted) != 0) throw_os_error("cannot set the attributes of", p, errno);
}

DateTime QtFiles::last_change(const std::string& path) {
  const std::string p = native_path(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) throw_os_error("cannot read the time of", p, errno);
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace kiosk
