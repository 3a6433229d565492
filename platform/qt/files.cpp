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

// Writes at the descriptor's offset. Returns 0 or the error that stopped it.
int write_fully(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void close_checked(int fd, const std::string& path) {
  if (::close(fd) != 0 && errno != EINTR) throw_os_error("cannot write", path, errno);
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A complete new file, written and synced beside the old one, then renamed
// over it. Returns 0 or the error that stopped it; no temporary is left.
int replace_by_rename(const std::string& path, const std::string& dir, const std::string& name,
                      const std::string& content, mode_t mode, bool hidden) {
  std::string temp = dir + "/." + name + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int err = write_fully(fd, content);
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && hidden) ::fsetxattr(fd, kHiddenAttr, "1", 1, 0);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

// The old file itself rewritten from its start: the new content goes over the
// old before the rest is cut off, so the file never lies empty. Its mode and
// hidden mark stay; a link is not written through. Returns 0 or the error.
int replace_in_place(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err == 0) err = write_fully(fd, content);
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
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
  bool exists = ::lstat(p.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throw_os_error("cannot write", p, errno);
  if (exists && S_ISDIR(old.st_mode)) throw_os_error("cannot write", p, EISDIR);
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
    throw_not_regular("cannot write", p);
  const bool regular = exists && S_ISREG(old.st_mode);
  if (regular) {
    if (read_only(old)) throw_os_error("cannot write", p, EACCES);
    if (::access(p.c_str(), W_OK) != 0) throw_os_error("cannot write", p, errno);
  }

  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  const mode_t mode = regular ? (old.st_mode & 07777) : (0666 & ~current_umask());
  const bool hidden = regular && ::lgetxattr(p.c_str(), kHiddenAttr, nullptr, 0) >= 0;
  const int err = replace_by_rename(p, dir, name, content, mode, hidden);
  if (err != 0) {
    // No room or no right for a new file in the directory (full or read-only
    // disk, quota, permissions): the file itself is rewritten. A size limit
    // holds there too, and a half-written file is worse than the old one.
    if (err == EFBIG || replace_in_place(p, content) != 0) throw_os_error("cannot write", p, err);
    return;
  }

  // The rename itself is durable only once the directory is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) throw_os_error("cannot write", p, errno);
  int rc = ::fsync(dfd);
  int sync_err = errno;
  ::close(dfd);
  if (rc != 0 && sync_err != EINVAL) throw_os_error("cannot write", p, sync_err);
}

void QtFiles::append(const std::string& path, const std::string& content) {
  const std::string p = native_path(path);
  int fd = open_regular(p, O_WRONLY | O_APPEND | O_CREAT, "cannot write");
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : read_only(st) ? EACCES : 0;
  if (err == 0) err = write_fully(fd, content);
  if (err != 0) {
    ::close(fd);
    throw_os_error("cannot write", p, err);
  }
  close_checked(fd, p);
}

void QtFiles::set_attributes(const std::string& path, int attributes) {
  const std::string p = native_path(path);
  const std::string action = "cannot set the attributes of";
  int fd = open_regular(p, O_RDONLY | O_NOFOLLOW, action);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = (attributes & kReadOnly) ? (mode & ~kWriteBits) : (mode | S_IWUSR);
  // Changing an extended attribute needs write permission: lift read-only first.
  if (err == 0 && !(mode & S_IWUSR) && ::fchmod(fd, mode | S_IWUSR) != 0) err = errno;
  if (err == 0) {
    const bool hidden = (attributes & kHidden) != 0;
    int rc = hidden ? ::fsetxattr(fd, kHiddenAttr, "1", 1, 0) : ::fremovexattr(fd, kHiddenAttr);
    if (rc != 0 && !unsupported(errno) && (hidden || errno != ENODATA)) {
      err = errno;
      ::fchmod(fd, mode);
    }
  }
  if (err == 0 && ::fchmod(fd, wanted) != 0) err = errno;
  ::close(fd);
  if (err != 0) throw_os_error(action, p, err);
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

namespace kiosk {

// Reads one byte at the end, so a large log is not read whole. Opened without
// blocking, and only a regular file is read: a FIFO would hang the kiosk.
std::optional<char> QtFiles::last_byte(const std::string& path) {
  const std::string p = native_path(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_os_error("cannot read", p, errno);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  char byte = 0;
  ssize_t n = 0;
  if (err == 0 && st.st_size > 0) {
    n = ::pread(fd, &byte, 1, st.st_size - 1);
    if (n != 1) err = n < 0 ? errno : EIO;
  }
  ::close(fd);
  if (err != 0) throw_os_error("cannot read", p, err);
  if (n == 0) return std::nullopt;
  return byte;
}

}  // namespace kiosk
