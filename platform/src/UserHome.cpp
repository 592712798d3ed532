/*
 * Finds the user's home folder from HOME, else from the effective user's password entry, and the
 * configuration folder from XDG_CONFIG_HOME, else the home plus /.config.
 */
#include "platform/UserHome.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Platform {

QString UserHome::path()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when it sets no limit; a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

QString UserHome::configFolder()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.isEmpty())
        return configHome;
    return path() + QStringLiteral("/.config");
}

} // namespace Platform
