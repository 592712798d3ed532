#include "TerminationWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The session's end (SIGTERM, then SIGHUP as a session scope stops), a
// terminal that closes (SIGHUP) and Ctrl+C in it (SIGINT).
constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};
// What each had before, given back at the end.
struct sigaction g_previous[std::size(Watched)];

// The handler may only write to a descriptor; the notifier reads it on the
// GUI thread.
int g_fds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
}

} // namespace

TerminationWatcher::TerminationWatcher()
{
    if (g_fds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        ::sigaction(Watched[i], nullptr, &g_previous[i]);
        // Started with nohup, the program outlives its terminal.
        if (Watched[i] == SIGHUP && g_previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(Watched[i], &action, nullptr);
    }
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(Watched); ++i)
        ::sigaction(Watched[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void TerminationWatcher::readSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(g_fds[1], &byte, 1);
    emit terminationRequested();
}
