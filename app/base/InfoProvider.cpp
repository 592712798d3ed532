/*
 * Lazily creates one shared instance reporting the version set on QCoreApplication and a fixed
 * text; after deleteInstance the next instance() builds a new one.
 */
#include "InfoProvider.h"

#include <QCoreApplication>

std::unique_ptr<InfoProvider> InfoProvider::s_instance;

InfoProvider* InfoProvider::instance()
{
    if (!s_instance)
        s_instance.reset(new InfoProvider());
    return s_instance.get();
}

void InfoProvider::deleteInstance()
{
    s_instance.reset();
}

QString InfoProvider::getAppVersion() const
{
    return QCoreApplication::applicationVersion();
}

QString InfoProvider::getOsVersion() const
{
    return QStringLiteral("0.0.5");
}
