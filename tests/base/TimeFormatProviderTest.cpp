/*
 * Checks that TimeFormatProvider keeps Korean and Japanese locales for display and maps every
 * other system locale to en_US. It also checks that the provider's time, date and month-day texts
 * follow that choice. The fixed Moment is read in the process's time zone, which these cases take
 * to be UTC.
 */
#include "TimeFormatProvider.h"

#include "CaseNames.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// system is the locale name passed in and display the name expected back; time and date are the
// short formats expected for Moment.
struct LocaleCase
{
    const char* system;
    const char* display;
    const char* time;
    const char* date;
};

class TimeFormatByLanguage : public ::testing::TestWithParam<LocaleCase>
{
};

// 15:05:09 on 7 March 2024, from seconds since 1970 read in the test's UTC.
const QDateTime Moment = QDateTime::fromSecsSinceEpoch(1709823909);

} // namespace

TEST_P(TimeFormatByLanguage, KoreanAndJapaneseKeepTheirConventionsOthersGetEnglish)
{
    const LocaleCase& c = GetParam();
    // displayLocale is static, so the table needs no instance; en_GB, de_DE, fr_FR and C all come
    // back as en_US.
    const QLocale display = TimeFormatProvider::displayLocale(QLocale(c.system));
    EXPECT_EQ(display.name().toStdString(), c.display);
    EXPECT_EQ(display.toString(Moment.time(), QLocale::ShortFormat).toStdString(), c.time);
    EXPECT_EQ(display.toString(Moment.date(), QLocale::ShortFormat).toStdString(), c.date);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeFormatByLanguage,
                         ::testing::Values(LocaleCase{"ko_KR", "ko_KR", "오후 3:05", "24. 3. 7."},
                                           LocaleCase{"ja_JP", "ja_JP", "15:05", "2024/03/07"},
                                           LocaleCase{"en_US", "en_US", "3:05 PM", "3/7/24"},
                                           LocaleCase{"en_GB", "en_US", "3:05 PM", "3/7/24"},
                                           LocaleCase{"de_DE", "en_US", "3:05 PM", "3/7/24"},
                                           LocaleCase{"fr_FR", "en_US", "3:05 PM", "3/7/24"},
                                           LocaleCase{"C", "en_US", "3:05 PM", "3/7/24"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                             // caseName turns the system locale name into the generated case's
                             // name.
                             return ParceloraTest::caseName(info.param.system);
                         });

TEST(TimeFormatProvider, TextsUseTheSystemLocaleOfTheProcess)
{
    // The test environment runs in C.UTF-8, which shows English texts.
    ASSERT_EQ(Moment.toString("yyyy-MM-dd hh:mm:ss").toStdString(), "2024-03-07 15:05:09");
    // The ASSERT above stops the case if the zone is not UTC, where the hour and these texts would
    // differ.
    TimeFormatProvider* provider = TimeFormatProvider::instance();
    EXPECT_EQ(provider->timeText(Moment.time()).toStdString(), "3:05 PM");
    EXPECT_EQ(provider->dateText(Moment.date()).toStdString(), "3/7/24");
    TimeFormatProvider::deleteInstance();
}

TEST(TimeFormatProvider, MonthAndDayAreTwoDigitsInEveryLanguage)
{
    TimeFormatProvider* provider = TimeFormatProvider::instance();
    // monthDayText always gives a two-digit month, a slash and a two-digit day, even when the
    // default locale is Korean.
    EXPECT_EQ(provider->monthDayText(QDate(2024, 3, 7)).toStdString(), "03/07");
    EXPECT_EQ(provider->monthDayText(QDate(1999, 12, 31)).toStdString(), "12/31");
    // saved holds the current default, so the Korean default set below does not leak into later
    // cases.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(provider->monthDayText(QDate(2024, 3, 7)).toStdString(), "03/07");
    QLocale::setDefault(saved);
    TimeFormatProvider::deleteInstance();
}
