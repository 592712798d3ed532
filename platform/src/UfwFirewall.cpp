#include "platform/UfwFirewall.h"

#include "platform/Launcher.h"
#include "platform/ProgramRunner.h"
#include "platform/UserHome.h"

#include <velkaro/transport/HttpServer.h>

#include <QFile>
#include <QStringList>

#include <utility>

namespace Platform {

namespace {

// Runs pkexec with the rest of its arguments as they are and, only when it
// succeeded (neither refused nor failed), writes the record: $1 is the record
// file, $2 its line.
constexpr const char* AllowThenRecord =
    "record=$1; line=$2; shift 2; \"$@\" || exit; mkdir -p \"${record%/*}\" && "
    "printf '%s\\n' \"$line\" > \"$record\"";

} // namespace

UfwFirewall::UfwFirewall(QString configFile, QString program, QString recordFile)
    : m_configFile(std::move(configFile)), m_program(std::move(program)),
      m_recordFile(recordFile.isEmpty() ? defaultRecordFile() : std::move(recordFile))
{
}

QString UfwFirewall::defaultRecordFile()
{
    return UserHome::configFolder() + QStringLiteral("/parcelora/ufw-allowed");
}

QString UfwFirewall::recordLine(const QString& ruleName, const QStringList& allowArguments)
{
    // "allow in <ports>/tcp comment <name>": the name and the ports.
    return ruleName + QLatin1Char(' ') + allowArguments.value(2);
}

QString UfwFirewall::locateUfw() const
{
    return m_program.isEmpty() ? QString() : ProgramRunner::current().locate(m_program);
}

UfwStatus UfwFirewall::query(bool* installed)
{
    const QString ufw = locateUfw();
    *installed = !ufw.isEmpty();
    if (!*installed)
        return {};
    // "verbose" adds the default policies.
    const ProgramRunner::Result result = ProgramRunner::current().run(
        ufw, {QStringLiteral("status"), QStringLiteral("verbose")}, StatusWait);
    if (!result.finished || result.exitCode != 0)
        return {};
    return UfwStatus::parse(result.output);
}

bool UfwFirewall::enabledInConfig() const
{
    QFile file(m_configFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool enabled = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("ENABLED="))
            enabled = line.mid(8) == "yes";
    }
    return enabled;
}

bool UfwFirewall::filtersInbound()
{
    bool installed = false;
    const UfwStatus status = query(&installed);
    switch (status.state()) {
    case UfwStatus::State::Active:
        return !status.allowsIncoming();
    case UfwStatus::State::Inactive:
        return false;
    case UfwStatus::State::Unknown:
        break;
    }
    return installed && enabledInConfig();
}

QList<Firewall::Action> UfwFirewall::ruleActions(const QString& ruleName)
{
    bool installed = false;
    const UfwStatus status = query(&installed);
    QList<Action> actions;
    if (installed && status.state() == UfwStatus::State::Unknown) {
        // The rules cannot be read: the one the program added counts while
        // it names the ports the server listens on now.
        QFile record(m_recordFile);
        if (record.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(record.readAll()).trimmed() ==
                recordLine(ruleName, allowArguments(ruleName, serverPorts())))
            actions.append(Action::Allow);
        return actions;
    }
    for (const UfwStatus::Rule& rule : status.rules()) {
        if (rule.inbound && rule.comment == ruleName)
            actions.append(rule.action);
    }
    return actions;
}

QStringList UfwFirewall::allowArguments(const QString& ruleName, const QList<int>& ports)
{
    QStringList portTexts;
    for (int port : ports) {
        const QString text = QString::number(port);
        if (!portTexts.contains(text) && portTexts.size() < MaxPortsPerRule)
            portTexts.append(text);
    }
    return {QStringLiteral("allow"), QStringLiteral("in"),
            portTexts.join(QLatin1Char(',')) + QStringLiteral("/tcp"), QStringLiteral("comment"),
            ruleName};
}

void UfwFirewall::allowProgram(const QString& ruleName, const QString&, bool)
{
    const QString ufw = locateUfw();
    const QString pkexec = ProgramRunner::current().locate(QStringLiteral("pkexec"));
    if (ufw.isEmpty() || pkexec.isEmpty())
        return;
    const QStringList arguments = allowArguments(ruleName, serverPorts());
    // pkexec asks the user for the right and runs ufw as root; it is not
    // waited for, and the outcome shows at the next start, through the record
    // that a success leaves.
    Launcher::current().startProgram(QStringLiteral("/bin/sh"),
                                     QStringList{QStringLiteral("-c"),
                                                 QString::fromLatin1(AllowThenRecord),
                                                 QStringLiteral("parcelora-allow"), m_recordFile,
                                                 recordLine(ruleName, arguments), pkexec, ufw} +
                                         arguments);
}

QList<int> UfwFirewall::serverPorts()
{
    QList<int> ports;
    for (int port : Velkaro::HttpServer::ports())
        ports.append(port);
    return ports;
}

} // namespace Platform
