#include "platform/BootEntry.h"

#include "platform/UserHome.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Platform {

const char* const BootEntry::RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace {

// One argument of an Exec line: reserved characters force quoting, and
// inside quotes the characters the shell would still interpret are escaped.
QString quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString out;
    for (QChar c : argument) {
        if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') ||
                            c == QLatin1Char('$') || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        // A lone percent sign would start a field code.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// The string-value escapes of a desktop entry, applied over the Exec quoting.
QString escapeDesktopValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

} // namespace

BootEntry::BootEntry(const QString& valueName, const QString& desktopFileName)
    : BootEntry(valueName, desktopFileName, RegistryStore(), defaultAutostartFolder())
{
}

BootEntry::BootEntry(const QString& valueName, const QString& desktopFileName,
                     const RegistryStore& registry, const QString& autostartFolder)
    : m_valueName(valueName), m_desktopFileName(desktopFileName), m_registry(registry),
      m_autostartFolder(autostartFolder)
{
}

QString BootEntry::defaultAutostartFolder()
{
    return UserHome::configFolder() + QStringLiteral("/autostart");
}

QString BootEntry::desktopFilePath() const
{
    return m_autostartFolder + QLatin1Char('/') + m_desktopFileName;
}

bool BootEntry::isEnabled() const
{
    // What starts the program at logon is the autostart entry, so the state
    // is read there: an entry the desktop was told to skip does not count.
    QFile file(desktopFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return false;
    }
    return sawMainGroup;
}

QString BootEntry::runCommand() const
{
    return m_registry.readString(RegistryStore::Hive::CurrentUser, RunKey, m_valueName)
        .value_or(QString());
}

QString BootEntry::desktopExec(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    parts << quoteExecArgument(program);
    for (const QString& argument : arguments)
        parts << quoteExecArgument(argument);
    return escapeDesktopValue(parts.join(QLatin1Char(' ')));
}

bool BootEntry::enable(const QString& program, const QStringList& arguments)
{
    // The autostart entry first: the Run value records a state that only the
    // entry brings about.
    if (!QDir().mkpath(m_autostartFolder))
        return false;
    QSaveFile file(desktopFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=%1\n"
                       "Exec=%2\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(escapeDesktopValue(m_valueName), desktopExec(program, arguments));
    file.write(entry.toUtf8());
    if (!file.commit())
        return false;

    QString command = QLatin1Char('"') + program + QLatin1Char('"');
    for (const QString& argument : arguments)
        command += QLatin1Char(' ') + argument;
    return m_registry.writeString(RegistryStore::Hive::CurrentUser, RunKey, m_valueName, command);
}

bool BootEntry::disable()
{
    // The entry first, for the same reason: a value is never left claiming
    // less than the entry does.
    QFile desktop(desktopFilePath());
    if (desktop.exists() && !desktop.remove())
        return false;
    return m_registry.removeValue(RegistryStore::Hive::CurrentUser, RunKey, m_valueName);
}

} // namespace Platform
