/*
 * A lazily made singleton: the constructor fills m_suffixKinds from the four suffix arrays,
 * kindOf() looks a lower-cased suffix up there, and picture() turns a kind, or the file and folder
 * indexes 4 and 5, into a picture loaded on first request from kSmallPictures or kBigPictures. The
 * icon methods only pick the index.
 */
#include "FileThumbProvider.h"

std::unique_ptr<FileThumbProvider> FileThumbProvider::s_instance;

namespace {

const char* const kDocuments[] = {
    "xls",  "xlt",  "xlm", "xlsx", "xlsm", "xltx", "xltm", "xlsb", "xla",  "xlam", "xll",
    "xlw",  "ppt",  "pot", "pps",  "pptx", "pptm", "potx", "potm", "ppam", "ppsx", "ppsm",
    "sldx", "sldm", "doc", "dot",  "docx", "docm", "dotx", "dotm", "docb", "hwp",  "pdf",
};
const char* const kVideos[] = {
    "mpg", "mpeg", "mp1", "mp2", "m1v", "m1a", "m2a", "mpa", "mpv", "mp4", "m4b",
    "m4r", "m4v",  "mkv", "flv", "vob", "ogv", "drc", "mng", "avi", "wmv", "yuv",
    "asf", "mpe",  "m2v", "svi", "3g2", "mxf", "roq", "nsv", "mov", "qt",
};
const char* const kPhotos[] = {
    "jpg", "jpeg", "jpe", "jif", "jfif", "jfi", "bmp", "gif", "psd", "eps", "png",
};
const char* const kMusic[] = {
    "mp3",  "m4a", "m4p",  "3gp", "act",   "aiff", "aac", "amr", "au",  "awb", "dct",
    "dss",  "dvf", "flac", "gsm", "iklax", "ivs",  "mmf", "mpc", "msv", "ogg", "oga",
    "opus", "ra",  "rm",   "raw", "sln",   "tta",  "vox", "wav", "wma", "wv",  "webm",
};

// In the order document, video, photo, music, file, folder.
const char* const kSmallPictures[] = {
    ":/resource/filethumb/icon_text.png",  ":/resource/filethumb/icon_video.png",
    ":/resource/filethumb/icon_photo.png", ":/resource/filethumb/icon_music.png",
    ":/resource/filethumb/icon_file.png",  ":/resource/filethumb/icon_folder.png",
};
// Indexes 0 to 3 follow the Kind values, so reordering either table changes which picture a kind
// shows.
const char* const kBigPictures[] = {
    ":/resource/filethumb/icon_big_text.png",  ":/resource/filethumb/icon_big_video.png",
    ":/resource/filethumb/icon_big_photo.png", ":/resource/filethumb/icon_big_music.png",
    ":/resource/filethumb/icon_big_file.png",  ":/resource/filethumb/icon_big_folder.png",
};

template <size_t N>
void addKind(QHash<QString, int>& table, const char* const (&suffixes)[N], int kind)
{
    // insert() replaces an existing key, so a suffix in two arrays takes the kind added last.
    for (const char* suffix : suffixes)
        table.insert(QLatin1String(suffix), kind);
}

} // namespace

FileThumbProvider* FileThumbProvider::instance()
{
    if (!s_instance)
        s_instance.reset(new FileThumbProvider());
    return s_instance.get();
}

void FileThumbProvider::deleteInstance()
{
    // After this, the next instance() builds a fresh object and loads every picture again on
    // demand.
    s_instance.reset();
}

FileThumbProvider::FileThumbProvider()
{
    addKind(m_suffixKinds, kDocuments, Document);
    addKind(m_suffixKinds, kVideos, Video);
    addKind(m_suffixKinds, kPhotos, Photo);
    addKind(m_suffixKinds, kMusic, Music);
}

FileThumbProvider::~FileThumbProvider() = default;

int FileThumbProvider::kindOf(const QString& suffix) const
{
    // "JPG" becomes "jpg" and gives Photo (2); an unlisted suffix gives -1.
    return m_suffixKinds.value(suffix.toLower(), -1);
}

QPixmap FileThumbProvider::picture(int index, bool big) const
{
    // Each picture is read when first asked for: a view that shows one kind
    // does not wait for the other eleven.
    QPixmap& picture = (big ? m_big : m_small)[index];
    // A failed load leaves the entry null, so it is tried again on the next request.
    if (picture.isNull())
        picture.load(QLatin1String((big ? kBigPictures : kSmallPictures)[index]));
    return picture;
}

QPixmap FileThumbProvider::iconForSuffix(const QString& suffix, bool big) const
{
    const int kind = kindOf(suffix);
    // "JPG" with big set ends at kBigPictures[2]; "tar.gz" is not listed and gets the file picture
    // at index 4.
    return picture(kind >= 0 ? kind : kFile, big);
}

QPixmap FileThumbProvider::folderIcon(bool big) const
{
    return picture(kFolder, big);
}

QPixmap FileThumbProvider::fileIcon(bool big) const
{
    return picture(kFile, big);
}
