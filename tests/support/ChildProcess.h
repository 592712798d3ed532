#pragma once

#include "TestDelays.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ParceloraTest {

// A program started by a test: its standard output and error are collected by
// reader threads so a test can wait for a line (a server's "ready" line, a key)
// instead of sleeping. The process is killed when the object goes away.
class ChildProcess
{
public:
    using Env = std::map<std::string, std::string>;

    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const Env& extraEnv = {}, const std::string& workDir = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // Waits until a line of standard output satisfies the predicate; returns it.
    std::optional<std::string>
    waitForLine(const std::function<bool(const std::string&)>& match,
                std::chrono::milliseconds timeout = TestDelays::Deadline);
    // Waits for the process to end; returns its exit code (128 + signal when
    // killed), or nothing when the time-out passed first.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = TestDelays::Deadline);

    void writeStdin(const std::string& text);
    void closeStdin();
    // Sends a signal (SIGTERM by default).
    void signal(int sig);

    std::string stdoutText() const;
    std::string stderrText() const;

    // Runs a program to its end and returns (exit code, stdout, stderr).
    struct Result
    {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    static Result run(const std::string& program, const std::vector<std::string>& args,
                      const Env& extraEnv = {},
                      std::chrono::milliseconds timeout = TestDelays::ProgramRun);

private:
    void readLoop(int fd, std::string* sink);
    void reap(bool block);

    pid_t m_pid = -1;
    int m_stdin = -1;
    std::thread m_outReader;
    std::thread m_errReader;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_out;
    std::string m_err;
    bool m_outClosed = false;
    std::optional<int> m_exitCode;
};

} // namespace ParceloraTest
