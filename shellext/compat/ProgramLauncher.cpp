#include "compat/ProgramLauncher.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ShellCompat {

namespace {

// Everything after fork() is async-signal-safe: the host may run other
// threads that hold locks at the moment of the fork.
[[noreturn]] void execInGrandchild(const char* program, char* const* argv)
{
    ::setsid();
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(sig, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors the host opened without close-on-exec stay with the host.
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    ::execv(program, argv);
    ::_exit(127);
}

} // namespace

bool ProgramLauncher::startDetached(const std::string& program,
                                    const std::vector<std::string>& args)
{
    // argv is built before forking: no allocation is allowed afterwards.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The intermediate child exits at once, so the started program is adopted
    // by init and the host never sees a child of ours.
    pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        pid_t grandchild = ::fork();
        if (grandchild == 0)
            execInGrandchild(storage[0].c_str(), argv.data());
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ShellCompat
