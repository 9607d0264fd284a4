#include "common/MemoryLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How the fresh process learns which body to run and where to report.
constexpr char kCaseVariable[] = "OST_TEST_FRESH_PROCESS_CASE";
constexpr char kReportVariable[] = "OST_TEST_FRESH_PROCESS_FD";
// Ends every report, so that a process that never reached its body is told
// from one that found nothing.
constexpr char kReportEnd[] = "\x01end of report";

// The process's address space in bytes (VmSize), 0 when unknown.
std::size_t AddressSpaceSize()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            break;
    std::fclose(f);
    return static_cast<std::size_t>(kb) * 1024;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// In the fresh process: runs the body of its case, reports and ends.
[[noreturn]] void RunCase(const std::function<void(ChildChecks&)>& body, int reportFd)
{
    ChildChecks checks;
    try {
        body(checks);
    } catch (const std::exception& e) {
        RaiseAddressSpaceLimit();
        checks.Expect(false, std::string("the body raised: ") + e.what());
    } catch (...) {
        RaiseAddressSpaceLimit();
        checks.Expect(false, "the body raised");
    }
    const bool written = WriteAll(reportFd, checks.Failures() + kReportEnd);
    ::_exit(written ? 0 : 3);
}

} // namespace

std::string RunInFreshProcess(const std::string& name, const std::function<void(ChildChecks&)>& body)
{
    if (const char* running = std::getenv(kCaseVariable)) {
        // This is the fresh process: the other cases are not its own.
        const char* fd = std::getenv(kReportVariable);
        if (name == running && fd)
            RunCase(body, std::atoi(fd));
        return "";
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return "not inside a test";
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    // Everything the new process gets is made here: between fork and exec
    // only calls that allocate nothing are safe.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(kCaseVariable) && !std::string_view(*e).starts_with(kReportVariable))
            environment.emplace_back(*e);
    environment.push_back(std::string(kCaseVariable) + "=" + name);
    environment.push_back(std::string(kReportVariable) + "=" + std::to_string(pipeFds[1]));
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "fresh-test-process";
    char* const argv[] = {program.data(), const_cast<char*>(filter.c_str()), nullptr};

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        // A test ended from outside (its time limit) takes its fresh
        // process with it, whatever that process waits for.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(126);
        ::fcntl(pipeFds[1], F_SETFD, 0);  // the report's end stays open
        // gtest's own lines of that run would mix with this one's.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0)
            ::dup2(devNull, STDOUT_FILENO);
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string found;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(pipeFds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        found.append(buf, static_cast<std::size_t>(r));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return found + "waitpid: " + std::strerror(errno);
    if (WIFSIGNALED(status))
        return found + "the fresh process died of signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return found + "the fresh process ended with status " + std::to_string(WEXITSTATUS(status));
    if (!found.ends_with(kReportEnd))
        return found + "the fresh process did not run the case";
    found.resize(found.size() - (sizeof kReportEnd - 1));
    return found;
}

bool LimitAddressSpace(std::size_t headroom)
{
    const std::size_t now = AddressSpaceSize();
    if (now == 0)
        return false;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = static_cast<rlim_t>(now + headroom);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

void RaiseAddressSpaceLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_AS, &limit);
}
