#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace Platform {

// A folder the program must never use as its receive folder.
struct ProtectedFolder
{
    QString path;
    // When set, every folder below `path` is protected as well.
    bool withSubfolders = false;
};

// Facts about the machine that the program reads from the system: the folders
// that belong to the operating system and the name the device is known by.
// Tests install a fake.
class SystemEnvironment
{
public:
    virtual ~SystemEnvironment() = default;

    // In the order they are checked. The Linux backing lists the root, /home,
    // /var and /var/home alone (a user's own folders below them stay usable)
    // and the system trees (/usr, /etc, and the other folders of /var as
    // found when the list is made) with everything below them.
    virtual QList<ProtectedFolder> protectedFolders() const = 0;
    // The network name of this machine (its host name here); empty when unknown.
    virtual QString userDomain() const = 0;

    static const SystemEnvironment& current();
    // Replaces the backing; an empty pointer restores the Linux one.
    static void install(std::unique_ptr<SystemEnvironment> replacement);
};

} // namespace Platform
