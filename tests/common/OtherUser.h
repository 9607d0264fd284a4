// Permission checks pass for root, and CI runs as root: a test of what a
// user may not do runs its body in a child process as an unprivileged user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// The user and group a child runs as when this process is root.
inline constexpr unsigned kOtherUserId = 65534;

// Runs body in a forked child process: as user `uid` (group the same id, no
// supplementary groups) when this process is root, else as this user. True
// when the body returned true; false when it returned false, raised, or the
// child could not change its user. The body must not use gtest assertions
// (they would be lost with the child); it returns what it found.
bool RunAsOtherUser(const std::function<bool()>& body, unsigned uid = kOtherUserId);

// The same, without waiting: the child's process id, or -1 when it could not
// be started. FinishedWell waits for it and says whether its body returned
// true.
pid_t StartAsOtherUser(const std::function<bool()>& body, unsigned uid = kOtherUserId);
bool FinishedWell(pid_t child);

// The same as user `uid` with the primary group `gid` and the supplementary
// groups `groups` (root only: false when this process is not root).
bool RunAsUserInGroups(const std::function<bool()>& body, unsigned uid, unsigned gid,
                       const std::vector<unsigned>& groups);

// Makes path (a file or folder a test made) belong to the user the child
// of RunAsOtherUser runs as; false on failure.
bool GiveToOtherUser(const std::string& path);
