/*
 * Starts a child program with posix_spawnp, lets the caller read its standard output line by line
 * through a buffer, and can pass each standard-error line to a callback on a reader thread. start
 * builds argv and a merged environment and connects the pipes. The second constructor then starts
 * the reader on the error pipe. wait reaps the child, records its peak memory and joins the
 * reader, so the callback has finished once wait returns. The destructor sends SIGTERM to a child
 * that has not been reaped and then goes through the same steps.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

// The variables of this process, copied into the child's environment by start.
extern char** environ;

BenchProcess::BenchProcess(const std::string& program, const std::vector<std::string>& args)
{
    start(program, args, {}, false);
}

BenchProcess::BenchProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, LineHandler onErrorLine)
    : m_onErrorLine(std::move(onErrorLine))
{
    // Standard error gets a pipe only when a handler was given. Otherwise start sends it to
    // /dev/null and m_err stays -1, so no reader thread is started.
    start(program, args, environment, static_cast<bool>(m_onErrorLine));
    if (m_err >= 0) {
        // The loop ends when read returns 0 (every write end is closed, so the child has exited)
        // or an error.
        m_errorReader = std::thread([this] {
            std::string pending;
            char chunk[65536];
            for (;;) {
                const ssize_t n = ::read(m_err, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                pending.append(chunk, static_cast<std::size_t>(n));
                // Splits at each '\n'. For example, pending "a\nb" passes "a" to the handler and
                // keeps "b" for the next chunk.
                std::size_t from = 0;
                for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos;
                     from = end + 1)
                    m_onErrorLine(pending.substr(from, end - from));
                pending.erase(0, from);
            }
            // A last line without a newline is still passed to the handler.
            if (!pending.empty())
                m_onErrorLine(pending);
        });
    }
}

void BenchProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const Environment& environment, bool keepErrors)
{
    int outEnds[2];
    int errEnds[2] = {-1, -1};
    if (::pipe2(outEnds, O_CLOEXEC) != 0 || (keepErrors && ::pipe2(errEnds, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // posix_spawnp takes non-const char*, so the pointers come from the strings in all, which live
    // until the call returns.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // A std::map, so a variable in environment replaces an inherited one of the same name, for
    // example PARCELORA_HTTP_PORTS.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment)
        variables[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    // Spawned rather than forked: a fork would mark every page of this
    // process copy-on-write, and a transfer running in it (the flow's sender)
    // would pay a fault for each page it writes next, a cost of the benchmark
    // and not of the transfer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outEnds[1], STDOUT_FILENO);
    if (keepErrors)
        posix_spawn_file_actions_adddup2(&actions, errEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outEnds[1]);
    m_out = outEnds[0];
    if (keepErrors) {
        ::close(errEnds[1]);
        m_err = errEnds[0];
    }
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

BenchProcess::~BenchProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait();
    }
    if (m_errorReader.joinable())
        m_errorReader.join();
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
}

std::string BenchProcess::readLine()
{
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        // At end of file or on a read error, the unterminated rest is returned. Once nothing is
        // left, the result is an empty string.
        if (n <= 0) {
            std::string rest;
            rest.swap(m_buffer);
            return rest;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

int BenchProcess::wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    struct rusage usage = {};
    // wait4 is called again while it fails, for example when a signal interrupts it.
    while (::wait4(m_pid, &status, 0, &usage) < 0) {
    }
    m_pid = -1;
    // On Linux, ru_maxrss is in KiB.
    m_maxResidentKiB = usage.ru_maxrss;
    // Everything the process wrote to standard error has been handled.
    if (m_errorReader.joinable())
        m_errorReader.join();
    // A child that ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BenchProcess::run(const std::string& program, const std::vector<std::string>& args)
{
    BenchProcess process(program, args);
    // Reads all output, so the child never blocks on a full pipe.
    while (!process.readLine().empty()) {
    }
    return process.wait();
}
