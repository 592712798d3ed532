#pragma once

#include <QString>

#include <memory>

// Byte counts as a number and a unit for display.
class SizeConvertor
{
public:
    static SizeConvertor* instance();
    static void deleteInstance();
    virtual ~SizeConvertor() = default;

    // "GB" from 2^30 bytes, "MB" from 2^20, "KB" from 1024, else "bytes"
    // (also for negative counts).
    QString unitFor(qint64 bytes) const;
    // The count in the unit with two decimals for "GB", "MB" and "KB" (exact
    // spelling), else the whole count; separators from the default locale.
    QString numberIn(quint64 bytes, const QString& unit) const;
    // The number alone: in MB from 2^20 bytes, in KB from 1024, else whole.
    QString toSizeText(quint64 bytes) const;

private:
    SizeConvertor() = default;

    static std::unique_ptr<SizeConvertor> s_instance;
};
