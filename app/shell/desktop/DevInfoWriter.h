#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

// Keeps the device-info cache that the context-menu extension reads: the
// switch file "enable.ini", the device lists "recent.ini" (the first 5
// devices) and "more.ini" (the next 20), and a 16 x 16 icon per listed
// device (docs/device-info-cache.md). Nothing is reported: a file that cannot
// be written stays absent or stale.
class DevInfoWriter
{
public:
    static constexpr int RecentLimit = 5;
    static constexpr int MoreLimit = 20;

    static DevInfoWriter* instance();
    static void deleteInstance();
    ~DevInfoWriter();

    // The cache folder: the data folder followed by "/devinfo".
    static QString folderPath();

    // Switches the menu on at the first start; a switch already written stays.
    void init();
    // Writes the menu's switch.
    void setEnabled(bool enabled);
    // Rewrites the lists and icons from the device list, in its order, while
    // the menu is enabled.
    void update(const QStringList& deviceIds);

private:
    DevInfoWriter() = default;

    QStringList withoutOwnDevice(const QStringList& deviceIds) const;
    static void removeFile(const QString& path);
    static void writeFile(const QString& path, const QStringList& ids, int limit);
    static bool writeIcons(const QStringList& ids, int limit);
    // The icon as the menu shows it: the picture scaled into 16 x 16 at the
    // top left, on transparent ground, with rounded corners.
    static QPixmap makeIcon(const QPixmap& source);
    static bool writeList(const QString& path, const QStringList& ids, int limit);
    static bool makeFolder();

    static std::unique_ptr<DevInfoWriter> s_instance;
};
