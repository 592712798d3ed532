/*
 * Holds visibility, range and value, and after each setter turns them into a 0.0 to 1.0 fraction
 * sent as an Update signal on the given bus. The send is skipped when what a dock shows would not
 * change.
 */
#include "LauncherEntryProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

LauncherEntryProgress::LauncherEntryProgress(const QDBusConnection& bus, const QString& appUri)
    : m_bus(bus), m_appUri(appUri)
{
}

void LauncherEntryProgress::setVisible(bool visible)
{
    m_visible = visible;
    announce();
}

void LauncherEntryProgress::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // An inverted range collapses to one point; a value left outside the new range is reset to the
    // minimum.
    m_maximum = maximum < minimum ? minimum : maximum;
    if (m_value < m_minimum || m_value > m_maximum)
        m_value = m_minimum;
    announce();
}

void LauncherEntryProgress::setValue(int value)
{
    if (value < m_minimum || value > m_maximum)
        return;
    m_value = value;
    announce();
}

void LauncherEntryProgress::announce()
{
    const double span = static_cast<double>(m_maximum) - m_minimum;
    // For example, range 0..200 with value 50 gives 0.25, and an empty span gives 0.0.
    const double progress = span > 0 ? (static_cast<double>(m_value) - m_minimum) / span : 0.0;
    if (m_announced && m_announcedVisible == m_visible &&
        (!m_visible || m_announcedProgress == progress))
        return;
    if (!m_bus.isConnected())
        return;

    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(Path), QString::fromLatin1(Interface), QString::fromLatin1(Signal));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), m_visible);
    message << m_appUri << properties;
    // Only a send that succeeded is recorded, so a failed one is tried again on the next setter
    // call.
    if (m_bus.send(message)) {
        m_announced = true;
        m_announcedVisible = m_visible;
        m_announcedProgress = progress;
    }
}
