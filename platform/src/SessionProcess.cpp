#include "platform/SessionProcess.h"

#include "velkaro/runtime/OpenFileLimit.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Platform {

namespace {

// Both ends of a pipe, closed with the object.
class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe()
    {
        closeWriting();
        if (m_ends[0] >= 0)
            ::close(m_ends[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool isOpen() const { return m_ends[0] >= 0; }
    int reading() const { return m_ends[0]; }
    int writing() const { return m_ends[1]; }
    void closeWriting()
    {
        if (m_ends[1] >= 0)
            ::close(m_ends[1]);
        m_ends[1] = -1;
    }

private:
    int m_ends[2];
};

} // namespace

void SessionProcess::setupChildProcess()
{
    Velkaro::restoreOpenFileLimit();
}

bool SessionProcess::startDetached(const QString& program, const QStringList& arguments)
{
    // Qt 5 sets nothing up in a child it starts detached: the child is made
    // here, the way Qt makes it. Everything it needs is made before the
    // fork: between fork and exec a child of a threaded program may only
    // make system calls.
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Told why the program could not be run; closed unread once it runs.
    Pipe failure;
    if (!failure.isOpen())
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The child leaves at once and the program is its orphan, so that
        // nothing here waits on it and it outlives this process.
        const pid_t started = ::fork();
        if (started > 0)
            ::_exit(0);
        if (started == 0) {
            ::setsid();
            Velkaro::restoreOpenFileLimit();
            ::execv(argv[0], argv.data());
        }
        const int error = errno;
        while (::write(failure.writing(), &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    failure.closeWriting();
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(failure.reading(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

} // namespace Platform
