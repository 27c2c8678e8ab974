// Lexical path handling with "/" separators; no file system access.
#ifndef PUBLISH_ROUTE_BASE_PATH_H_
#define PUBLISH_ROUTE_BASE_PATH_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace pr {

// Lexical normal form: runs of "/" become one, "." elements go, ".." removes the element
// before it (at the root it is dropped; in a relative path leading ".." stay), no trailing
// "/" (except the root itself). The empty path becomes ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result; all parts empty gives "".
std::string JoinPath(std::initializer_list<std::string_view> parts);

// Everything before the last "/" (cleaned), "." when there is none.
std::string DirName(std::string_view path);

// The last element after dropping trailing "/"; "." for empty, "/" for only slashes.
std::string BaseName(std::string_view path);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_PATH_H_
