/*
 * Holds the four strings of one event as they were reported.
 */
#include "GAEvent.h"

GAEvent::GAEvent(const QString& category, const QString& action, const QString& label,
                 const QString& value)
    : m_category(category), m_action(action), m_label(label), m_value(value)
{
}
