#include "platform/SystemEnvironment.h"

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
                                 "/libx32", "/opt", "/proc", "/sbin", "/sys", "/usr", "/var"})
            folders.append({QString::fromLatin1(tree), true});
        folders.append({QStringLiteral("/home"), false});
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
