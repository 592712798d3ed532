/*
 * Keeps a lazily made process-wide instance that reports Qt's writable app-local data folder with
 * forward slashes; instance() after deleteInstance makes a new one.
 */
#include "CachePath.h"

#include <QDir>
#include <QStandardPaths>

std::unique_ptr<CachePath> CachePath::s_instance;

CachePath* CachePath::instance()
{
    if (!s_instance)
        s_instance.reset(new CachePath());
    return s_instance.get();
}

void CachePath::deleteInstance()
{
    s_instance.reset();
}

QString CachePath::getPath() const
{
    return QDir::fromNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}
