#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <memory>

// Turns times and dates into the texts the views show: Korean and Japanese
// systems get their own conventions, every other system English ones.
class TimeFormatProvider
{
public:
    static TimeFormatProvider* instance();
    static void deleteInstance();
    virtual ~TimeFormatProvider() = default;

    // The time in the display locale's short format.
    QString timeText(const QTime& time) const;
    // "MM/dd" in every language.
    QString monthDayText(const QDate& date) const;
    // The date in the display locale's short format.
    QString dateText(const QDate& date) const;

    // `system` when its language is Korean or Japanese, else English with no
    // country.
    static QLocale displayLocale(const QLocale& system = QLocale::system());

private:
    TimeFormatProvider() = default;

    static std::unique_ptr<TimeFormatProvider> s_instance;
};
