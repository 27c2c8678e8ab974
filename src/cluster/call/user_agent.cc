/*
 * Builds the user agent from a program's path and two build stamps. The preprocessor fixes the
 * system and architecture words at compile time, so they tell the target the program was built
 * for, not the machine it runs on. DefaultUserAgent only supplies the built-in stamps; the cutting
 * and the fallbacks to "unknown" happen in BuildUserAgent.
 */
#include "cluster/call/user_agent.h"

#include <fmt/format.h>

#include "base/path.h"

namespace pr::cluster {
namespace {

// The operating system and architecture in the names the API server's clients use.
#if defined(__linux__)
constexpr std::string_view kOs = "linux";
#elif defined(__APPLE__)
constexpr std::string_view kOs = "darwin";
#elif defined(__FreeBSD__)
constexpr std::string_view kOs = "freebsd";
#else
constexpr std::string_view kOs = "unknown";
#endif

#if defined(__x86_64__)
constexpr std::string_view kArch = "amd64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "arm64";
#elif defined(__i386__)
constexpr std::string_view kArch = "386";
#elif defined(__arm__)
constexpr std::string_view kArch = "arm";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::string_view kArch = "ppc64le";
#elif defined(__s390x__)
constexpr std::string_view kArch = "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view kArch = "riscv64";
#else
constexpr std::string_view kArch = "unknown";
#endif

std::string OrUnknown(std::string_view text) {
  return text.empty() ? "unknown" : std::string(text);
}

}  // namespace

std::string BuildUserAgent(std::string_view invocation_path, std::string_view version,
                           std::string_view commit) {
  std::string command = invocation_path.empty() ? "unknown" : BaseName(invocation_path);
  // Without a "-" find gives npos and substr keeps the whole version. The cut can leave nothing,
  // as with "-dirty", which is why OrUnknown runs on the cut text and not on the stamp.
  std::string_view short_version = version.substr(0, version.find('-'));
  std::string_view short_commit = commit.substr(0, 7);
  return fmt::format("{}/{} ({}/{}) kubernetes/{}", command, OrUnknown(short_version), kOs, kArch,
                     OrUnknown(short_commit));
}

std::string DefaultUserAgent(std::string_view invocation_path) {
  return BuildUserAgent(invocation_path, kVersionStamp, kCommitStamp);
}

}  // namespace pr::cluster
