/*
 * Builds the error texts and FileError details for file operations, so that failures with the same
 * cause read alike wherever they arise.
 */
#include "base/system.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace pr {

std::string SystemErrorText(int errnum) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  std::string text = ::strerror_r(errnum, buffer, sizeof buffer);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error MakeFileError(const std::string& op, const std::string& path, int errnum) {
  return Error(op + " " + path + ": " + SystemErrorText(errnum),
               std::make_shared<FileError>(op, path, errnum));
}

std::string LimitText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // Zero is also a multiple of a mebibyte, so it is excluded to read "0 bytes". 16777216 gives "16
  // MiB", while 1572864, one and a half, stays "1572864 bytes".
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Error FileTooLargeError(const std::string& path, size_t limit) {
  return Error("read " + path + ": file too large (more than " + LimitText(limit) + ")",
               std::make_shared<FileError>("read", path, EFBIG));
}

}  // namespace pr
