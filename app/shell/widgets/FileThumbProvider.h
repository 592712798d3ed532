#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

#include <array>
#include <memory>

// The pictures that stand for files in the lists: one of four kinds chosen by
// the name's suffix (document, video, photo, music), a picture for any other
// file and one for folders, each in a small (48 px) and a big (60 px) size.
class FileThumbProvider
{
public:
    enum Kind
    {
        Document = 0,
        Video = 1,
        Photo = 2,
        Music = 3,
    };

    static FileThumbProvider* instance();
    static void deleteInstance();
    virtual ~FileThumbProvider();

    // The suffix is compared in lower case; an unknown or empty suffix gives
    // the file picture. Callers pass everything after the name's first dot,
    // so "a.tar.gz" asks for "tar.gz".
    QPixmap iconForSuffix(const QString& suffix, bool big) const;
    QPixmap folderIcon(bool big) const;
    QPixmap fileIcon(bool big) const;

    // The kind of a suffix, or -1.
    int kindOf(const QString& suffix) const;

private:
    FileThumbProvider();

    QPixmap picture(int index, bool big) const;

    // Kinds 0 to 3, then the file and the folder picture.
    static constexpr int kFile = 4;
    static constexpr int kFolder = 5;

    QHash<QString, int> m_suffixKinds;
    // Filled on first use; GUI thread only.
    mutable std::array<QPixmap, 6> m_small;
    mutable std::array<QPixmap, 6> m_big;

    static std::unique_ptr<FileThumbProvider> s_instance;
};
