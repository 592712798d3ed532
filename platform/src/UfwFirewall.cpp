#include "platform/UfwFirewall.h"

#include "platform/Launcher.h"
#include "platform/ProgramRunner.h"

#include <velkaro/transport/HttpServer.h>

#include <QFile>
#include <QStringList>

#include <utility>

namespace Platform {

UfwFirewall::UfwFirewall(QString configFile, QString program)
    : m_configFile(std::move(configFile)), m_program(std::move(program))
{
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
    QList<int> ports;
    for (int port : Velkaro::HttpServer::ports())
        ports.append(port);
    // pkexec asks the user for the right and runs ufw as root; it is not
    // waited for, and the outcome shows at the next start.
    Launcher::current().startProgram(pkexec, QStringList{ufw} + allowArguments(ruleName, ports));
}

} // namespace Platform
