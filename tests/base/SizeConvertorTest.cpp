/*
 * Checks how SizeConvertor picks a unit in 1024 steps and writes the number with the default
 * locale's separators: whole numbers for bytes and two decimals for larger units. The cases change
 * the default QLocale and restore it afterwards, and they delete the singleton so later cases
 * start fresh.
 */
#include "SizeConvertor.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct SizeCase
{
    qint64 bytes;
    const char* unit;
    const char* english;
    const char* german;
};

class SizeConvertorTable : public ::testing::TestWithParam<SizeCase>
{
protected:
    // m_saved was built from the default locale when the fixture was made, so this undoes the
    // case's setDefault calls.
    ~SizeConvertorTable() override
    {
        QLocale::setDefault(m_saved);
        SizeConvertor::deleteInstance();
    }

    QLocale m_saved;
};

} // namespace

TEST_P(SizeConvertorTable, GivesTheUnitAndTheNumberInTheLocalesSeparators)
{
    const SizeCase& c = GetParam();
    SizeConvertor* convertor = SizeConvertor::instance();
    // The unit is taken once and used for both locales, so only the separators differ between the
    // English and German checks.
    const QString unit = convertor->unitFor(c.bytes);
    EXPECT_EQ(unit.toStdString(), c.unit);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(convertor->numberIn(static_cast<quint64>(c.bytes), unit).toStdString(), c.english);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(convertor->numberIn(static_cast<quint64>(c.bytes), unit).toStdString(), c.german);
}

// Each row sits at a unit boundary. For example, 1048575 bytes is 1023.999 KB, still under one MB,
// yet it shows as 1,024.00 after rounding to two places.
INSTANTIATE_TEST_SUITE_P(Table, SizeConvertorTable,
                         ::testing::Values(SizeCase{0, "bytes", "0", "0"},
                                           SizeCase{1023, "bytes", "1,023", "1.023"},
                                           SizeCase{1024, "KB", "1.00", "1,00"},
                                           SizeCase{1536, "KB", "1.50", "1,50"},
                                           SizeCase{1048575, "KB", "1,024.00", "1.024,00"},
                                           SizeCase{1048576, "MB", "1.00", "1,00"},
                                           SizeCase{1073741823, "MB", "1,024.00", "1.024,00"},
                                           SizeCase{1073741824, "GB", "1.00", "1,00"},
                                           SizeCase{5497558138880, "GB", "5,120.00", "5.120,00"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Names the cases by byte count and unit, such as 1536_KB.
                             return std::to_string(info.param.bytes) + "_" + info.param.unit;
                         });

TEST(SizeConvertor, NegativeCountsAndOtherUnitsGiveWholeBytes)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SizeConvertor* convertor = SizeConvertor::instance();
    // Negative counts, however large, never move to a larger unit.
    EXPECT_EQ(convertor->unitFor(-1).toStdString(), "bytes");
    EXPECT_EQ(convertor->unitFor(-5000000000).toStdString(), "bytes");
    // Units are matched exactly: a lower-case kb and an empty unit both fall back to a whole byte
    // count with grouping.
    EXPECT_EQ(convertor->numberIn(2048, "kb").toStdString(), "2,048");
    EXPECT_EQ(convertor->numberIn(2048, "").toStdString(), "2,048");
    EXPECT_EQ(convertor->numberIn(2048, "KB").toStdString(), "2.00");

    EXPECT_EQ(convertor->toSizeText(1023).toStdString(), "1,023");
    EXPECT_EQ(convertor->toSizeText(1024).toStdString(), "1.00");
    // toSizeText picks bytes, KB or MB by itself; 3 * 1048576 is exactly 3 MB, which shows as
    // 3.00.
    EXPECT_EQ(convertor->toSizeText(3 * 1048576).toStdString(), "3.00");
    // There is no gigabyte step.
    EXPECT_EQ(convertor->toSizeText(1073741824).toStdString(), "1,024.00");
    QLocale::setDefault(saved);
    SizeConvertor::deleteInstance();
}
