#pragma once

#include "platform/Firewall.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Platform {

// What "ufw status verbose" printed, as far as inbound connections go: whether
// the firewall is on, whether it lets in what no rule names, and its rules.
class UfwStatus
{
public:
    enum class State
    {
        // No status line: ufw failed or refused (it wants root for this).
        Unknown,
        Inactive,
        Active
    };

    struct Rule
    {
        // The "To" column: ports, protocol, application or interface.
        QString to;
        Firewall::Action action = Firewall::Action::Block;
        bool inbound = true;
        // The text after "#", empty without one.
        QString comment;
    };

    static UfwStatus parse(const QByteArray& output);

    State state() const { return m_state; }
    // True when the default incoming policy lets connections in.
    bool allowsIncoming() const { return m_allowsIncoming; }
    const QList<Rule>& rules() const { return m_rules; }

private:
    State m_state = State::Unknown;
    bool m_allowsIncoming = false;
    QList<Rule> m_rules;
};

} // namespace Platform
