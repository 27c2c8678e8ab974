// The narrow seam to the operating system: files and the environment.
//
// Error texts follow the form "OP PATH: reason", the reason being the system's standard text in
// lower case ("no such file or directory", "permission denied", "is a directory"). A FileError
// detail carries the operation, path and errno so callers can tell "does not exist" apart.
#ifndef PUBLISH_ROUTE_BASE_SYS_H_
#define PUBLISH_ROUTE_BASE_SYS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pr {

class FileError : public ErrorDetail {
 public:
  FileError(std::string op, std::string path, int errnum)
      : op(std::move(op)), path(std::move(path)), errnum(errnum) {}
  std::string op;
  std::string path;
  int errnum;
};

// The system's standard text for errno `errnum`, first letter in lower case.
std::string SystemErrorText(int errnum);

// An Error "OP PATH: reason" with a FileError detail.
Error MakeFileError(const std::string& op, const std::string& path, int errnum);

// The whole file. Fails with "open PATH: ..." or "read PATH: ..." (a directory gives
// "read PATH: is a directory").
Result<std::string> ReadWholeFile(const std::string& path);

// Reads a whole file; the seam through which the token file and the TLS files are read, so
// tests hand in files from memory.
using FileReader = std::function<Result<std::string>(const std::string& path)>;

// ReadWholeFile.
FileReader RealFileReader();

struct FileStatus {
  bool is_directory = false;
};

// File status (following links). Fails with "stat PATH: reason".
Result<FileStatus> StatPath(const std::string& path);

// Whether the file can be opened for reading; fails with "open PATH: reason". Reads nothing.
Result<void> CheckReadable(const std::string& path);

// The current working directory, or "getwd: reason".
Result<std::string> CurrentDirectory();

// The value of an environment variable; nullopt when unset.
std::optional<std::string> LookupEnv(const char* name);
// The value, or "" when unset (the two are the same for most variables here).
std::string GetEnv(const char* name);

// Writes all of `text` to standard error, retrying short and interrupted writes; a failure is
// dropped since there is nowhere left to report it. One call per message keeps lines whole.
void WriteStandardError(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_SYS_H_
