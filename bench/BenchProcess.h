#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A program the benchmark starts: standard output can be read line by line,
// standard error is dropped or handed line by line to a handler on a thread
// of its own, and the process is ended with the object.
class BenchProcess
{
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    using LineHandler = std::function<void(const std::string& line)>;

    BenchProcess(const std::string& program, const std::vector<std::string>& args);
    // With further environment variables; each line of standard error goes to
    // onErrorLine (standard error is dropped when it is empty).
    BenchProcess(const std::string& program, const std::vector<std::string>& args,
                 const Environment& environment, LineHandler onErrorLine);
    ~BenchProcess();

    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of standard output; empty at its end.
    std::string readLine();
    // Waits for the exit; the exit code, or -1 when killed.
    int wait();
    // The peak resident memory of the ended process, in KiB (after wait).
    long maxResidentKiB() const { return m_maxResidentKiB; }

    // Runs a program to its end with its output dropped; its exit code.
    static int run(const std::string& program, const std::vector<std::string>& args);

private:
    void start(const std::string& program, const std::vector<std::string>& args,
               const Environment& environment, bool keepErrors);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_buffer;
    LineHandler m_onErrorLine;
    std::thread m_errorReader;
    long m_maxResidentKiB = 0;
};
