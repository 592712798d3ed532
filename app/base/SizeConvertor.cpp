/*
 * A lazily created shared instance maps byte counts to binary units: unitFor picks the unit,
 * numberIn scales the count into it, and toSizeText picks MB or KB itself and never GB.
 */
#include "SizeConvertor.h"

#include <QLocale>

#include <cmath>

namespace {
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;
} // namespace

std::unique_ptr<SizeConvertor> SizeConvertor::s_instance;

SizeConvertor* SizeConvertor::instance()
{
    if (!s_instance)
        s_instance.reset(new SizeConvertor());
    return s_instance.get();
}

void SizeConvertor::deleteInstance()
{
    s_instance.reset();
}

QString SizeConvertor::unitFor(qint64 bytes) const
{
    // The count is signed here, so any negative count falls through to bytes.
    if (bytes >= GiB)
        return QStringLiteral("GB");
    if (bytes >= MiB)
        return QStringLiteral("MB");
    if (bytes >= KiB)
        return QStringLiteral("KB");
    return QStringLiteral("bytes");
}

QString SizeConvertor::numberIn(quint64 bytes, const QString& unit) const
{
    const QLocale locale;
    const double count = static_cast<double>(bytes);
    if (unit == QLatin1String("GB"))
        return locale.toString(std::ldexp(count, -30), 'f', 2);
    if (unit == QLatin1String("MB"))
        return locale.toString(std::ldexp(count, -20), 'f', 2);
    if (unit == QLatin1String("KB"))
        return locale.toString(std::ldexp(count, -10), 'f', 2);
    return locale.toString(static_cast<qulonglong>(bytes));
}

QString SizeConvertor::toSizeText(quint64 bytes) const
{
    // With no GB step, 3 GiB comes out as 3072.00, grouped by the locale.
    if (bytes >= static_cast<quint64>(MiB))
        return numberIn(bytes, QStringLiteral("MB"));
    if (bytes >= static_cast<quint64>(KiB))
        return numberIn(bytes, QStringLiteral("KB"));
    return numberIn(bytes, QString());
}
