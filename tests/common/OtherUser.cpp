/*
 * Runs a callable in a forked child, as another user when this process is root, and turns its
 * result into the child's exit status: 0 for true, 1 for false or an exception, 2 when the user
 * could not be switched. FinishedWell waits for such a child and is true only for status 0.
 */
#include "common/OtherUser.h"

#include <cerrno>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

pid_t StartAsOtherUser(const std::function<bool()>& body, unsigned uid)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Groups go first and the uid last, since once setuid drops root the child can no longer
    // change the others.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
        ::_exit(2);
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        ok = false;
    }
    ::_exit(ok ? 0 : 1);
}

bool FinishedWell(pid_t child)
{
    if (child < 0)
        return false;
    int status = 0;
    // Retried while the wait is interrupted by a signal.
    while (::waitpid(child, &status, 0) != child)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunAsUserInGroups(const std::function<bool()>& body, unsigned uid, unsigned gid,
                       const std::vector<unsigned>& groups)
{
    if (::geteuid() != 0)
        return false;
    const std::vector<gid_t> ids(groups.begin(), groups.end());
    const pid_t pid = ::fork();
    if (pid != 0)
        return FinishedWell(pid);
    if (::setgroups(ids.size(), ids.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(2);
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        ok = false;
    }
    ::_exit(ok ? 0 : 1);
}

bool RunAsOtherUser(const std::function<bool()>& body, unsigned uid)
{
    return FinishedWell(StartAsOtherUser(body, uid));
}

bool GiveToOtherUser(const std::string& path)
{
    if (::geteuid() != 0)
        return true;  // the child runs as this user anyway
    return ::chown(path.c_str(), kOtherUserId, kOtherUserId) == 0;
}
