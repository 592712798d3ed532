/*
 * Supplies the default ProgramRunner, held in a function-local static that install replaces and
 * current returns. run starts the tool as a SessionProcess in a C-locale environment with standard
 * input and standard error on the null device, waits for it to start and then to end, kills it if
 * it is still running, and returns whatever reached standard output.
 */
#include "platform/ProgramRunner.h"

#include "platform/SessionProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace Platform {

namespace {

class ProcessRunner : public ProgramRunner
{
public:
    QString locate(const QString& name) override
    {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
        // Only reached when PATH has no match; the sbin folders are searched in this order.
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/local/sbin"),
                                                     QStringLiteral("/usr/sbin"),
                                                     QStringLiteral("/sbin")});
    }

    Result run(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds limit) override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LANGUAGE comes before LC_ALL for some tools' message catalogues.
        environment.remove(QStringLiteral("LANGUAGE"));
        // LC_ALL overrides every other LC_ variable, and LANG covers tools that read only LANG.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));

        SessionProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments, QIODevice::ReadOnly);

        Result result;
        // Each wait gets the whole limit, so a call can take up to about twice limit before it
        // returns.
        if (!process.waitForStarted(int(limit.count())))
            return result;
        result.started = true;
        result.finished = process.waitForFinished(int(limit.count())) &&
                          process.exitStatus() == QProcess::NormalExit;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            // Waiting without a timeout after the kill reaps the child before process goes out of
            // scope.
            process.waitForFinished(-1);
        }
        // After a crash or a timeout exitCode stays -1, while output still holds what was printed
        // before.
        if (result.finished)
            result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        return result;
    }
};

std::unique_ptr<ProgramRunner>& installed()
{
    static std::unique_ptr<ProgramRunner> runner = std::make_unique<ProcessRunner>();
    return runner;
}

} // namespace

ProgramRunner& ProgramRunner::current()
{
    return *installed();
}

void ProgramRunner::install(std::unique_ptr<ProgramRunner> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<ProcessRunner>();
}

} // namespace Platform
