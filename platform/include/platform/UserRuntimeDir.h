#pragma once

#include <QString>

namespace Platform {

// The folder for this user's locks and local sockets: $XDG_RUNTIME_DIR, else
// a folder of our own in the temp folder. Either must be a real folder owned
// by this user and closed to everyone else, so that no other user can take
// the program's lock or impersonate its local servers.
class UserRuntimeDir
{
public:
    // The folder, created when needed; empty when no safe folder exists.
    static QString path();
    // `name` inside that folder; empty when there is no safe folder.
    static QString entryPath(const QString& name);
};

} // namespace Platform
