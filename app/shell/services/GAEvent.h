#pragma once

#include <QString>

// One analytics event as the core reports it, waiting for the next flush.
class GAEvent
{
public:
    GAEvent(const QString& category, const QString& action, const QString& label,
            const QString& value);

    const QString& category() const { return m_category; }
    const QString& action() const { return m_action; }
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }

private:
    QString m_category;
    QString m_action;
    QString m_label;
    QString m_value;
};
