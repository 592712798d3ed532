#pragma once

#include <QString>

class QUrl;

namespace Updater {

// Where the downloaded installer comes from and where it goes.
class InstallerFile
{
public:
    // Whether the installer may be fetched from location: only over https,
    // where the server is verified, since the file is run as it arrives.
    static bool isTrustedLocation(const QString& location);

    // Whether the update document fetched from document may name location.
    // One that came over anything but https could have been changed on its
    // way, so it may name only an installer on its own host, where whoever
    // runs the update address could place one anyway.
    static bool isVouchedFor(const QString& location, const QUrl& document);

    // The file name: the part of the location after its last "/". Empty when
    // there is none or when it is not a plain name ("." or "..", a backslash):
    // the server's name must not lead out of the install folder. Empty too
    // when it is longer than a file name may be, so it could not be saved.
    static QString nameFromLocation(const QString& location);

    // "install" in this user's cache folder (XDG_CACHE_HOME), created
    // owner-only with its missing parents. Empty when it cannot be made or
    // when it, or the program's folder above it, is not a real folder of
    // this user or others may write to it: whoever can write there can swap
    // the installer before it runs.
    static QString installFolder();
};

} // namespace Updater
