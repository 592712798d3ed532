#include "BenchProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

BenchProcess::BenchProcess(const std::string& program, const std::vector<std::string>& args)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    m_out = pipeEnds[0];
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
}

BenchProcess::~BenchProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait();
    }
    if (m_out >= 0)
        ::close(m_out);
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
    while (::waitpid(m_pid, &status, 0) < 0) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BenchProcess::run(const std::string& program, const std::vector<std::string>& args)
{
    BenchProcess process(program, args);
    while (!process.readLine().empty()) {
    }
    return process.wait();
}
