/*
 * Normalises paths as text in one pass from left to right; the result grows by whole elements and
 * shrinks on "..". Joining and taking the directory only assemble or cut text and leave the normal
 * form to CleanPath.
 */
#include "base/path.h"

namespace pr {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::string out;
  if (rooted) out.push_back('/');
  // Index in `out` below which ".." may not back up: the root, or the leading ".." elements
  // of a relative path, which have nothing left to remove.
  size_t dotdot = out.size();
  size_t r = rooted ? 1 : 0;
  while (r < path.size()) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == path.size() || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' &&
               (r + 2 == path.size() || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // Drop the last element and the "/" before it.
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        // With "abc/def" w stops at 3 and "abc" is left; with "abc" alone it reaches 0 and nothing
        // is left.
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        // Raises the floor, so a second ".." is added instead of cancelling this one.
        dotdot = out.size();
      }
    } else {
      // The separator goes before an element, not after it, so no trailing "/" can arise.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      for (; r < path.size() && path[r] != '/'; ++r) out.push_back(path[r]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (any) joined.push_back('/');
    joined.append(part);
    any = true;
  }
  if (!any) return "";
  return CleanPath(joined);
}

std::string DirName(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash stays in the cut: "/a" gives "/", where an empty cut would become ".".
  return CleanPath(path.substr(0, slash + 1));
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  const size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace pr
