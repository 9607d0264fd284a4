#include "common/OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

bool RunAsOtherUser(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUserId) != 0 || ::setuid(kOtherUserId) != 0))
            ::_exit(2);
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool GiveToOtherUser(const std::string& path)
{
    if (::geteuid() != 0)
        return true;  // the child runs as this user anyway
    return ::chown(path.c_str(), kOtherUserId, kOtherUserId) == 0;
}
