#include "base/system.h"

#include <cctype>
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

}  // namespace pr
