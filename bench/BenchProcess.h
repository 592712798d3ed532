#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program the benchmark starts: standard output can be read line by line,
// standard error is dropped, and the process is ended with the object.
class BenchProcess
{
public:
    BenchProcess(const std::string& program, const std::vector<std::string>& args);
    ~BenchProcess();

    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of standard output; empty at its end.
    std::string readLine();
    // Waits for the exit; the exit code, or -1 when killed.
    int wait();

    // Runs a program to its end with its output dropped; its exit code.
    static int run(const std::string& program, const std::vector<std::string>& args);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};
