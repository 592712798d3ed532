#include "platform/SystemEnvironment.h"

#include <QDir>
#include <QStringList>

#include <unistd.h>

#include <climits>

namespace Platform {

namespace {

class LinuxEnvironment : public SystemEnvironment
{
public:
    QList<ProtectedFolder> protectedFolders() const override
    {
        QList<ProtectedFolder> folders;
        // The file system root and the folder of all home folders are refused
        // themselves, like a system drive's root and its Users folder; what
        // lies below them (a user's home, a mounted disk) is not.
        folders.append({QStringLiteral("/"), false});
        for (const char* tree : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                 "/libx32", "/opt", "/proc", "/sbin", "/sys", "/usr"})
            folders.append({QString::fromLatin1(tree), true});
        folders.append({QStringLiteral("/home"), false});
        // /var is not one system tree: image-based systems keep the homes in
        // /var/home. It is refused itself, its home folder like /home, and
        // every other folder in it with everything below.
        folders.append({QStringLiteral("/var"), false});
        const QStringList inVar =
            QDir(QStringLiteral("/var"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : inVar) {
            if (name != QLatin1String("home"))
                folders.append({QStringLiteral("/var/") + name, true});
        }
        folders.append({QStringLiteral("/var/home"), false});
        return folders;
    }

    QString userDomain() const override
    {
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof(name) - 1) != 0)
            return QString();
        return QString::fromLocal8Bit(name);
    }
};

std::unique_ptr<SystemEnvironment>& installed()
{
    static std::unique_ptr<SystemEnvironment> environment = std::make_unique<LinuxEnvironment>();
    return environment;
}

} // namespace

const SystemEnvironment& SystemEnvironment::current()
{
    return *installed();
}

void SystemEnvironment::install(std::unique_ptr<SystemEnvironment> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<LinuxEnvironment>();
}

} // namespace Platform
