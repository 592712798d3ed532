#pragma once

#include <QPixmap>
#include <QString>

// Profile pictures as PNG files named by their id (the own one is "self")
// in the "thumb" folder of the application data folder. The folder and the
// files are the user's own; an id is a single file name and never leads
// out of the folder.
class ThumbWriter
{
public:
    static constexpr const char* SelfId = "self";

    static ThumbWriter* instance();
    static void deleteInstance();
    virtual ~ThumbWriter() = default;

    // Nothing is reported: a failed write leaves the old file or none.
    void write(const QString& id, const QPixmap& picture);
    // A null pixmap when missing, unreadable, or the id is no file name.
    QPixmap read(const QString& id) const;

    QString folder() const;
    // The file of the id; empty when the id cannot name a file in the folder.
    QString filePath(const QString& id) const;

private:
    ThumbWriter() = default;
};
