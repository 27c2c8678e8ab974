// The default user agent that the route client sends: "%s/%s (%s/%s) kubernetes/%s" with the
// command name, version, operating system, architecture and commit.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_USER_AGENT_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_USER_AGENT_H_

#include <string>
#include <string_view>

namespace pr::cluster {

// The version and commit stamps built into the program (never filled in by the build).
inline constexpr std::string_view kVersionStamp = "v0.0.0-master+$Format:%H$";
inline constexpr std::string_view kCommitStamp = "$Format:%H$";

// The user agent for a program started as `invocation_path` (argv[0]): its base name ("unknown"
// when empty), the version stamp cut before its first "-", the build target's system and
// architecture, and the commit stamp cut to 7 characters. /usr/local/bin/xyz gives
// xyz/v0.0.0 (linux/amd64) kubernetes/$Format.
std::string DefaultUserAgent(std::string_view invocation_path);

// The same with explicit stamps; an empty stamp gives "unknown" in its place.
std::string BuildUserAgent(std::string_view invocation_path, std::string_view version,
                           std::string_view commit);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_USER_AGENT_H_
