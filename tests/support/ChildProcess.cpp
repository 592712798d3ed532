/*
 * Runs a program as a child process with its three standard streams on pipes. Two reader threads
 * collect stdout and stderr into buffers guarded by one mutex and condition variable. waitForLine
 * scans stdout as it grows, and waitForExit polls for the exit status and then joins the readers.
 * The destructor closes stdin, stops a child that is still running and joins the readers. run is
 * the one-shot form: start, close stdin, wait and collect both outputs.
 */
#include "ChildProcess.h"

#include "WaitUntil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ParceloraTest {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Env& extraEnv, const std::string& workDir)
{
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 clears the flag on the
    // copies it makes as 0, 1 and 2, so only those stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // argStore owns the strings that argv points into, with the program name as argv[0].
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Between fork and exec the child may only make async-signal-safe calls:
    // another thread can hold the allocator's lock at the fork, and setenv in
    // the child would then hang. So the environment is built here.
    std::vector<std::string> envStore;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // A variable named in extraEnv is dropped from the inherited set and appended with its new
        // value, so extraEnv wins; the name is the text before the first "=".
        if (extraEnv.count(text.substr(0, text.find('='))) == 0)
            envStore.push_back(text);
    }
    for (const auto& [name, value] : extraEnv)
        envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Exit status 126 means chdir failed and 127 means exec failed, so callers can tell both
        // apart from the program's own codes.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        ::execvpe(program.c_str(), argv.data(), envp.data());
        // Only write and _exit follow, in keeping with the async-signal-safe rule above.
        const char* msg = "exec failed\n";
        (void)!::write(2, msg, std::strlen(msg));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the write end of stdin and the read ends of stdout and stderr.
    m_stdin = in[1];
    m_outReader = std::thread(&ChildProcess::readLoop, this, out[0], &m_out);
    m_errReader = std::thread(&ChildProcess::readLoop, this, err[0], &m_err);
}

ChildProcess::~ChildProcess()
{
    closeStdin();
    reap(false);
    // A child still running gets SIGTERM and five seconds to exit, then SIGKILL and a blocking
    // wait.
    if (!m_exitCode) {
        ::kill(m_pid, SIGTERM);
        if (!waitForExit(std::chrono::seconds(5))) {
            ::kill(m_pid, SIGKILL);
            reap(true);
        }
    }
    if (m_outReader.joinable())
        m_outReader.join();
    if (m_errReader.joinable())
        m_errReader.join();
}

void ChildProcess::readLoop(int fd, std::string* sink)
{
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        // A read interrupted by a signal is retried; 0 (end of file) or an error ends the loop.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        sink->append(buf, static_cast<size_t>(n));
        m_cond.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the closing of stdout is recorded, since waitForLine reads only stdout.
    if (sink == &m_out)
        m_outClosed = true;
    m_cond.notify_all();
}

std::optional<std::string>
ChildProcess::waitForLine(const std::function<bool(const std::string&)>& match,
                          std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // scanned starts at zero on each call, so every call looks through all output again, and a
    // line matched before can match again.
    size_t scanned = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t nl;
        while ((nl = m_out.find('\n', scanned)) != std::string::npos) {
            std::string line = m_out.substr(scanned, nl - scanned);
            scanned = nl + 1;
            // Strips the carriage return of CRLF line ends before matching.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (match(line))
                return line;
        }
        // After all complete lines are checked, a closed stdout means nothing more will come; text
        // after the last line feed is never offered to match.
        if (m_outClosed)
            return std::nullopt;
        // A notify or a spurious wake-up loops back to scan the new output; only the deadline ends
        // the wait.
        if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            return std::nullopt;
    }
}

void ChildProcess::reap(bool block)
{
    // Once a status is stored, waitpid is not called again.
    if (m_exitCode)
        return;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    if (r == m_pid)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // waitpid has no time-out, so the exit is looked for.
    if (waitUntil(
            [this] {
                // Each poll is a non-blocking waitpid.
                reap(false);
                return m_exitCode.has_value();
            },
            timeout)) {
        // Let the readers drain what the process wrote before it ended.
        if (m_outReader.joinable())
            m_outReader.join();
        if (m_errReader.joinable())
            m_errReader.join();
    }
    return m_exitCode;
}

void ChildProcess::writeStdin(const std::string& text)
{
    // Does nothing once stdin is closed.
    if (m_stdin >= 0)
        (void)!::write(m_stdin, text.data(), text.size());
}

void ChildProcess::closeStdin()
{
    if (m_stdin >= 0) {
        ::close(m_stdin);
        // -1 marks the pipe as closed for writeStdin and the destructor.
        m_stdin = -1;
    }
}

void ChildProcess::signal(int sig)
{
    // No signal is sent once an exit status is stored.
    if (!m_exitCode)
        ::kill(m_pid, sig);
}

std::string ChildProcess::stdoutText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out;
}

std::string ChildProcess::stderrText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_err;
}

ChildProcess::Result ChildProcess::run(const std::string& program,
                                       const std::vector<std::string>& args, const Env& extraEnv,
                                       std::chrono::milliseconds timeout)
{
    ChildProcess p(program, args, extraEnv);
    // Closing stdin at once gives the child end of file on its input.
    p.closeStdin();
    Result r;
    auto code = p.waitForExit(timeout);
    // -1 when the child did not exit within the time-out; the destructor then stops it.
    r.exitCode = code ? *code : -1;
    r.out = p.stdoutText();
    r.err = p.stderrText();
    return r;
}

} // namespace ParceloraTest
