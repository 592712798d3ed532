#include "platform/UfwStatus.h"

#include <QRegularExpression>
#include <QStringList>

namespace Platform {

UfwStatus UfwStatus::parse(const QByteArray& output)
{
    // A rule line: the "To" column (which may hold blanks, as in "22/tcp
    // (v6)" or "Apache Full"), the action with its direction, the "From"
    // column and an optional comment. Columns are padded with blanks.
    static const QRegularExpression rulePattern(QStringLiteral(
        R"(^(.+?)\s+(ALLOW|DENY|REJECT|LIMIT)(?:\s+(IN|OUT|FWD))?(?:\s+(.*?))?\s*$)"));

    UfwStatus status;
    bool inTable = false;
    for (const QString& rawLine : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("Status:"))) {
            const QString value = line.mid(7).trimmed();
            if (value == QLatin1String("active"))
                status.m_state = State::Active;
            else if (value == QLatin1String("inactive"))
                status.m_state = State::Inactive;
            continue;
        }
        if (status.m_state != State::Active)
            continue;
        if (line.startsWith(QLatin1String("Default:"))) {
            // "Default: deny (incoming), allow (outgoing), disabled (routed)"
            for (const QString& part : line.mid(8).split(QLatin1Char(','))) {
                const QString policy = part.trimmed();
                if (policy.endsWith(QLatin1String("(incoming)")))
                    status.m_allowsIncoming = policy.startsWith(QLatin1String("allow "));
            }
            continue;
        }
        if (!inTable) {
            // The rules follow the dashes under the column heads.
            inTable = line.startsWith(QLatin1String("--"));
            continue;
        }
        if (line.isEmpty())
            continue;

        QString columns = line;
        Rule rule;
        const int hash = columns.indexOf(QLatin1String(" # "));
        if (hash >= 0) {
            rule.comment = columns.mid(hash + 3).trimmed();
            columns.truncate(hash);
        }
        const QRegularExpressionMatch match = rulePattern.match(columns);
        if (!match.hasMatch())
            continue;
        rule.to = match.captured(1);
        const QString action = match.captured(2);
        rule.action = (action == QLatin1String("ALLOW") || action == QLatin1String("LIMIT"))
                          ? Firewall::Action::Allow
                          : Firewall::Action::Block;
        const QString direction = match.captured(3);
        rule.inbound = direction.isEmpty() || direction == QLatin1String("IN");
        status.m_rules.append(rule);
    }
    return status;
}

} // namespace Platform
