#pragma once

#include <QString>

#include <functional>

class QObject;

// Opens a user's file or folder with the desktop's program once its drive
// says it is there, and tells the user when it is not. The drive is asked
// aside (see PathProbe): one that does not answer holds no window, and the
// opening comes when it answers. While a path's look is under way, asking
// for it again does nothing: the answer opens it once.
class LocalPathOpener
{
public:
    enum Kind
    {
        // Anything by that name.
        Entry,
        Folder,
    };

    // Nothing once context is gone. afterMessage runs when the message that
    // the path is missing was closed, while context still exists.
    static void open(const QString& path, Kind kind, QObject* context, const QString& missingText,
                     std::function<void()> afterMessage = {});
};
