#pragma once

#include "platform/Firewall.h"
#include "platform/UfwStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Platform {

// The firewall of Linux desktops that have one: ufw. Its rules name ports and
// protocols, not programs, so allowing the program means allowing TCP to the
// ports its local HTTP server listens on (the first free one of the core's
// list), in one rule that carries the rule name as its comment. The rules of
// a name are the inbound rules with that comment.
//
// Without ufw, or with ufw off, nothing filters and there is nothing to
// allow. Reading the rules needs root, which the program does not have; then
// the firewall counts as filtering when its configuration file says it is
// enabled, and the only rule known is the one the program itself had ufw add:
// a rule added with success is remembered in a small record file, with the
// ports it named, so the user is not asked again at every start. Changing a
// rule asks for the right through pkexec. Tools are run through ProgramRunner
// and started through Launcher.
class UfwFirewall : public Firewall
{
public:
    static constexpr std::chrono::milliseconds StatusWait{30000};
    // ufw takes at most this many ports in one rule.
    static constexpr int MaxPortsPerRule = 15;

    // An empty program name stands for a machine without ufw. An empty
    // record file stands for the user's own (defaultRecordFile).
    explicit UfwFirewall(QString configFile = QStringLiteral("/etc/ufw/ufw.conf"),
                         QString program = QStringLiteral("ufw"), QString recordFile = QString());

    // Where the rule the program added is remembered, in the user's
    // configuration folder.
    static QString defaultRecordFile();

    bool filtersInbound() override;
    QList<Action> ruleActions(const QString& ruleName) override;
    // The program path is not handed over: ufw cannot tell programs apart.
    // An existing rule of the same ports is updated in place by ufw itself,
    // so adding and rewriting are one command.
    void allowProgram(const QString& ruleName, const QString& programPath,
                      bool replaceExisting) override;

    // The arguments of ufw that allow these ports under the rule name.
    static QStringList allowArguments(const QString& ruleName, const QList<int>& ports);

private:
    // Empty (state Unknown) also when ufw is not installed; see installed.
    UfwStatus query(bool* installed);
    bool enabledInConfig() const;

    QString locateUfw() const;
    // The line the record holds after a successful allow of these ports.
    static QList<int> serverPorts();
    static QString recordLine(const QString& ruleName, const QStringList& allowArguments);

    QString m_configFile;
    QString m_program;
    QString m_recordFile;
};

} // namespace Platform
