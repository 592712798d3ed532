#pragma once

#include <QString>

namespace Updater {

// Where the downloaded installer goes.
class InstallerFile
{
public:
    // The file name: the part of the location after its last "/". Empty when
    // there is none or when it is not a plain name ("." or "..", a backslash):
    // the server's name must not lead out of the install folder.
    static QString nameFromLocation(const QString& location);

    // The temporary folder's ".parcelora/install", created owner-only when
    // missing. Empty when it cannot be made or when it belongs to another user
    // or others may write to it: whoever can write there can swap the
    // installer before it runs.
    static QString installFolder();
};

} // namespace Updater
