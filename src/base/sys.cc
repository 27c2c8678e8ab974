/*
 * Wraps POSIX file, directory, environment and standard error calls so that callers get values or
 * Result errors instead of errno. File functions open through one helper and hold the descriptor
 * in a scoped owner, so early returns close it too. On failure errno is turned at once into a text
 * plus a FileError detail, before another call can change it.
 */
#include "base/sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pr {
namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  // Takes ownership of `fd`. A negative value is allowed, so the result of a failed open can be
  // wrapped first and tested afterwards.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then it might belong to another open file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string SystemErrorText(int errnum) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  std::string text = ::strerror_r(errnum, buffer, sizeof buffer);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error MakeFileError(const std::string& op, const std::string& path, int errnum) {
  return Error(op + " " + path + ": " + SystemErrorText(errnum),
               std::make_shared<FileError>(op, path, errnum));
}

Result<std::string> ReadWholeFile(const std::string& path) {
  FileDescriptor fd(OpenForReading(path));
  // errno is copied into the error before the destructor runs, and the destructor skips a negative
  // descriptor.
  if (fd.get() < 0) return MakeFileError("open", path, errno);
  std::string content;
  char buffer[16384];
  for (;;) {
    // One read may return fewer bytes than asked for, so only a return of 0 means the end. A
    // directory opens for reading without error and fails here instead.
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeFileError("read", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

FileReader RealFileReader() {
  return [](const std::string& path) { return ReadWholeFile(path); };
}

Result<FileStatus> StatPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return MakeFileError("stat", path, errno);
  FileStatus status;
  status.is_directory = S_ISDIR(st.st_mode);
  return status;
}

Result<void> CheckReadable(const std::string& path) {
  FileDescriptor fd(OpenForReading(path));
  if (fd.get() < 0) return MakeFileError("open", path, errno);
  return Ok();
}

Result<std::string> CurrentDirectory() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // The buffer is larger than the path and padded with NULs, so it is cut at the first one.
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return Error("getwd: " + SystemErrorText(errno));
    // ERANGE means the path did not fit, so the next try has twice the room: 4096, then 8192 and
    // so on.
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> LookupEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string GetEnv(const char* name) { return LookupEnv(name).value_or(""); }

void WriteStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to report a failing standard error.
    }
    // A short write leaves a rest; dropping only the `n` bytes written makes the next round go on
    // from there.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace pr
