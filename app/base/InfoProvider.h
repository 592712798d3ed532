#pragma once

#include <QString>

#include <memory>

// The version strings the core library is told about.
class InfoProvider
{
public:
    static InfoProvider* instance();
    static void deleteInstance();
    virtual ~InfoProvider() = default;

    // The application version ("3.5.17").
    QString getAppVersion() const;
    QString getOsVersion() const;

private:
    InfoProvider() = default;

    static std::unique_ptr<InfoProvider> s_instance;
};
