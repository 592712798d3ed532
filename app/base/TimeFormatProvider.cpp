/*
 * A lazily created shared instance formats times and dates; displayLocale works out the locale
 * from the system locale anew on each call.
 */
#include "TimeFormatProvider.h"

std::unique_ptr<TimeFormatProvider> TimeFormatProvider::s_instance;

TimeFormatProvider* TimeFormatProvider::instance()
{
    if (!s_instance)
        s_instance.reset(new TimeFormatProvider());
    return s_instance.get();
}

void TimeFormatProvider::deleteInstance()
{
    s_instance.reset();
}

QLocale TimeFormatProvider::displayLocale(const QLocale& system)
{
    if (system.language() == QLocale::Korean || system.language() == QLocale::Japanese)
        return system;
    return QLocale(QLocale::English);
}

QString TimeFormatProvider::timeText(const QTime& time) const
{
    return displayLocale().toString(time, QLocale::ShortFormat);
}

QString TimeFormatProvider::monthDayText(const QDate& date) const
{
    // A fixed pattern rather than the locale, so 2 March gives 03/02 everywhere.
    return date.toString(QStringLiteral("MM/dd"));
}

QString TimeFormatProvider::dateText(const QDate& date) const
{
    return displayLocale().toString(date, QLocale::ShortFormat);
}
