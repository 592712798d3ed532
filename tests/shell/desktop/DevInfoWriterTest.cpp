// The device-info cache, byte by byte, as the context-menu extension finds it.
#include "DevInfoWriter.h"
#include "DevInfoFixture.h"
#include "GlobalConfig.h"
#include "WidgetTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ShellTest::DevInfoFixture;

namespace {

// The fixture registers this id as the program's own device, both in GlobalConfig and in the
// cache. Updates must leave it out of both lists and give it no icon.
const QString OwnId = QStringLiteral("own-device");

// Gives "dev-1" through "dev-<count>", the same ids that addNumbered registers, and an empty list
// for a count of 0 or less.
QStringList numberedIds(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids << QStringLiteral("dev-%1").arg(i);
    return ids;
}

// Expected list text for dev-first through dev-last, one "id,name" line ending in CRLF each. For
// example, (2, 3) gives "dev-2,Device 2\r\ndev-3,Device 3\r\n", and first > last gives an empty
// string.
std::string numberedLines(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "dev-" + std::to_string(i) + ",Device " + std::to_string(i) + "\r\n";
    return text;
}

class DevInfoWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a new cache. The own id goes into both the config and the cache so
        // that the writer can recognise it there.
        m_cache = std::make_unique<DevInfoFixture>();
        GlobalConfig::instance()->setDevId(OwnId);
        m_cache->addDevice(OwnId, QStringLiteral("This machine"));
    }
    // Dropping the fixture is what lets the table-driven tests call TearDown and then SetUp to get
    // a clean cache for each case.
    void TearDown() override { m_cache.reset(); }

    void addNumbered(int count)
    {
        // The names follow the "Device N" pattern that numberedLines predicts.
        for (int i = 1; i <= count; ++i)
            m_cache->addDevice(QStringLiteral("dev-%1").arg(i), QStringLiteral("Device %1").arg(i));
    }

    // Leftovers of an earlier update, which every update deletes first.
    void leaveOldLists()
    {
        // A case that then expects a list to be absent shows that the update removed this file,
        // not merely that it wrote none.
        m_cache->write("recent.ini", "old,Old\r\n");
        m_cache->write("more.ini", "old,Old\r\n");
    }

    std::unique_ptr<DevInfoFixture> m_cache;
};

TEST_F(DevInfoWriterTest, ListsHoldTheFirstFiveAndTheNextTwentyDevices)
{
    // known is how many numbered devices the cache holds, and ids is what update receives. recent
    // and more are "first-last" ranges of numbered devices, turned into text by the expected
    // lambda below.
    struct Case
    {
        const char* what;
        int known;
        QStringList ids;
        const char* recent; // nullptr: absent
        const char* more;
    };
    const QString own = OwnId;
    // Traces: with "six", the first five places fill recent.ini (1-5) and the sixth goes to
    // more.ini (6-6). With "thirty", places 26 to 30 fall outside both lists. With "no known
    // device", seven ids but nothing known leaves neither file. The own id is skipped without
    // using up a place, so in the mixed case dev-6 still lands in more.ini.
    const Case cases[] = {
        {"own device left out", 2, {own, "dev-1", "dev-2"}, "1-2", nullptr},
        {"exactly five", 5, numberedIds(5), "1-5", nullptr},
        {"six", 6, numberedIds(6), "1-5", "6-6"},
        {"thirty", 30, numberedIds(30), "1-5", "6-25"},
        {"own device anywhere does not take a place", 6,
         QStringList{"dev-1", own, "dev-2", "dev-3", "dev-4", "dev-5", own, "dev-6"}, "1-5", "6-6"},
        {"empty list", 3, {}, nullptr, nullptr},
        {"no known device", 0, numberedIds(7), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts over, because update writes files into the cache that would carry over
        // into the next case.
        TearDown();
        SetUp();
        addNumbered(c.known);
        leaveOldLists();
        DevInfoWriter::instance()->update(c.ids);

        // Parses a range such as "6-25" and gives the twenty lines dev-6 through dev-25.
        auto expected = [](const char* range) {
            int first = 0;
            int last = 0;
            std::sscanf(range, "%d-%d", &first, &last);
            return numberedLines(first, last);
        };
        // nullptr means the file must not exist at all, not that it must be empty.
        ASSERT_EQ(m_cache->exists("recent.ini"), c.recent != nullptr);
        if (c.recent) {
            EXPECT_EQ(m_cache->read("recent.ini"), expected(c.recent));
        }
        ASSERT_EQ(m_cache->exists("more.ini"), c.more != nullptr);
        if (c.more) {
            EXPECT_EQ(m_cache->read("more.ini"), expected(c.more));
        }
    }
}

TEST_F(DevInfoWriterTest, EachListedPlaceGetsAnIconAndNoOtherDoes)
{
    addNumbered(30);
    // All 30 devices are known, but update gets dev-1 to dev-28 plus two unknown ids. Only places
    // 1 to 25 get icons, so dev-26 to dev-28 get none even though they are known.
    DevInfoWriter::instance()->update(numberedIds(28) + QStringList{"unknown-29", "unknown-30"});
    for (int i = 1; i <= 25; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "dev-" + std::to_string(i) + ".ico";
        ASSERT_TRUE(m_cache->exists(name));
        QImage icon;
        // An icon counts only if it loads as ICO, is 16 x 16 and carries alpha.
        ASSERT_TRUE(icon.load(QString::fromStdString(m_cache->path(name)), "ICO"));
        EXPECT_EQ(icon.size(), QSize(16, 16));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
    for (int i = 26; i <= 28; ++i)
        EXPECT_FALSE(m_cache->exists("dev-" + std::to_string(i) + ".ico")) << i;
    // The own device is known to the cache but was never listed, so it has no icon either.
    EXPECT_FALSE(m_cache->exists(OwnId.toStdString() + ".ico"));
}

TEST_F(DevInfoWriterTest, AnUnknownOrHiddenDeviceKeepsItsPlaceEmpty)
{
    // Places 1 to 5 are dev-1, hidden dev-2, unknown "stranger", dev-3 and dev-4. recent.ini gets
    // only three lines because the holes are not filled, and dev-5 and dev-6 (places 6 and 7) go
    // to more.ini.
    addNumbered(8);
    m_cache->hideDevice("dev-2");
    DevInfoWriter::instance()->update(
        {"dev-1", "dev-2", "stranger", "dev-3", "dev-4", "dev-5", "dev-6"});
    EXPECT_EQ(m_cache->read("recent.ini"), numberedLines(1, 1) + numberedLines(3, 4));
    EXPECT_EQ(m_cache->read("more.ini"), numberedLines(5, 6));
    // Their icons come from their system type (or the unknown picture).
    EXPECT_TRUE(m_cache->exists("dev-2.ico"));
    EXPECT_TRUE(m_cache->exists("stranger.ico"));
}

TEST_F(DevInfoWriterTest, NamesAreWrittenAsUtf8AndAsTheyStand)
{
    struct Case
    {
        const char* what;
        QString profile;
        std::string line;
    };
    // Names pass through unescaped and untrimmed: commas stay inside the name, and a null QString
    // writes an empty name after the comma.
    const Case cases[] = {
        {"commas", QStringLiteral("Desk, upstairs, left"), "Desk, upstairs, left"},
        {"Korean", QString::fromUtf8("\xEA\xB9\x80\xEC\x9D\x98 \xED\x8F\xB0"),
         "\xEA\xB9\x80\xEC\x9D\x98 \xED\x8F\xB0"},
        {"Japanese", QString::fromUtf8("\xE7\x94\xB0\xE4\xB8\xAD\xE3\x81\xAEPC"),
         "\xE7\x94\xB0\xE4\xB8\xAD\xE3\x81\xAEPC"},
        {"outside the basic plane", QString::fromUtf8("Ana \xF0\x9F\x93\xB1"),
         "Ana \xF0\x9F\x93\xB1"},
        {"Latin-1 letters", QString::fromUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9"},
        {"empty", QString(), ""},
        {"blanks kept", QStringLiteral("  two  "), "  two  "},
    };
    std::string expected;
    QStringList ids;
    int n = 0;
    for (const Case& c : cases) {
        // Ids id1 to id7 in table order. The first five fill recent.ini, and the empty name (id6)
        // and the blank-padded one (id7) go to more.ini.
        const QString id = QStringLiteral("id%1").arg(++n);
        m_cache->addDevice(id, c.profile);
        ids << id;
        if (n <= 5)
            expected += id.toStdString() + "," + c.line + "\r\n";
    }
    DevInfoWriter::instance()->update(ids);
    EXPECT_EQ(m_cache->read("recent.ini"), expected);
    // The empty name still gets a full line, "id6," followed by CRLF.
    const std::string moreLines =
        "id6," + std::string(cases[5].line) + "\r\nid7," + std::string(cases[6].line) + "\r\n";
    EXPECT_EQ(m_cache->read("more.ini"), moreLines);
}

TEST_F(DevInfoWriterTest, EveryLineReadsBackAsTheDeviceItNames)
{
    // What the service or a peer may send as ids and names: an id that would
    // name a file outside the folder or that the extension would refuse gets
    // neither line nor icon; a name keeps to its line and to the length the
    // extension reads.
    const QString longName(200, QLatin1Char('n'));
    QString surrogateCut(125, QLatin1Char('s'));
    surrogateCut += QString::fromUtf8("\xF0\x9F\x93\xB1\xF0\x9F\x93\xB1");
    // Refused ids still take their places: the five refused ids fill all of recent.ini's places,
    // so the file is absent and the accepted ids land in more.ini.
    m_cache->addDevice("../outside", "Escape");
    m_cache->addDevice("a b", "Blank");
    m_cache->addDevice("x|y", "Pipe");
    m_cache->addDevice("id,comma", "Comma");
    // At 50 characters an id is refused, while the 49-character id added below is accepted.
    m_cache->addDevice(QString(50, QLatin1Char('i')), "Long id");
    // Traced against the expected text: CR and LF each become a space, so no second line can start
    // inside a name.
    m_cache->addDevice("good-1", "Line\r\nbad-1,Injected");
    // A 200-letter name comes out as its first 126 letters.
    m_cache->addDevice("good-2", longName);
    // 125 letters followed by two characters outside the basic plane come out as the 125 letters
    // alone. The cut drops the following character whole and never writes part of it.
    m_cache->addDevice("good-3", surrogateCut);
    // The embedded NUL is written as a space.
    m_cache->addDevice("good-4", QString::fromUtf8("nul\0byte", 8));
    m_cache->addDevice(QString(49, QLatin1Char('i')), "Longest id");
    DevInfoWriter::instance()->update({"../outside", "a b", "x|y", "id,comma",
                                       QString(50, QLatin1Char('i')), "good-1", "good-2", "good-3",
                                       "good-4", QString(49, QLatin1Char('i'))});
    EXPECT_FALSE(m_cache->exists("recent.ini"));
    EXPECT_EQ(m_cache->read("more.ini"), "good-1,Line  bad-1,Injected\r\ngood-2," +
                                             std::string(126, 'n') + "\r\ngood-3," +
                                             std::string(125, 's') + "\r\ngood-4,nul byte\r\n" +
                                             std::string(49, 'i') + ",Longest id\r\n");
    // The id's leading "../" must not have placed an icon outside the cache folder.
    EXPECT_FALSE(fs::exists(m_cache->user().dataFolder() + "/outside.ico"));
    int icons = 0;
    // Exactly the five accepted ids get an icon; every refused one gets none.
    for (const auto& entry : fs::directory_iterator(m_cache->folder()))
        icons += entry.path().extension() == ".ico";
    EXPECT_EQ(icons, 5);
}

TEST_F(DevInfoWriterTest, AListStopsBeforeItOutgrowsWhatTheExtensionReads)
{
    // 20 names of 126 three-byte letters: far beyond the 3999 bytes the
    // extension reads of a list; it gets the lines that fit.
    const QString name(126, QChar(0xD55C));
    QStringList ids;
    for (int i = 1; i <= 25; ++i) {
        // Zero-padded ids ("dev-01") keep every line the same length, which makes the size
        // arithmetic exact.
        const QString id = QStringLiteral("dev-%1").arg(i, 2, 10, QLatin1Char('0'));
        m_cache->addDevice(id, name);
        ids << id;
    }
    DevInfoWriter::instance()->update(ids);
    const std::string more = m_cache->read("more.ini");
    // Per line: 6 bytes of id, the comma, 378 bytes of name and CRLF, 387 bytes in all. 3999 / 387
    // = 10 whole lines, so more.ini must be 3870 bytes: dev-06 through dev-15, with no partial
    // line.
    const std::size_t lineBytes = 6 + 1 + 126 * 3 + 2;
    EXPECT_EQ(more.size(), (3999 / lineBytes) * lineBytes);
    EXPECT_EQ(more.substr(0, 7), "dev-06,");
}

TEST_F(DevInfoWriterTest, SwitchedOffTheMenuLeavesEveryFileAsItWas)
{
    addNumbered(3);
    leaveOldLists();
    m_cache->write("dev-1.ico", "old icon");
    // With the context menu switched off in the config, update leaves the old lists and the old
    // icon as they were and writes no new icon.
    GlobalConfig::instance()->setEnableContext(false);
    DevInfoWriter::instance()->update(numberedIds(3));
    EXPECT_EQ(m_cache->read("recent.ini"), "old,Old\r\n");
    EXPECT_EQ(m_cache->read("more.ini"), "old,Old\r\n");
    EXPECT_EQ(m_cache->read("dev-1.ico"), "old icon");
    EXPECT_FALSE(m_cache->exists("dev-2.ico"));
}

TEST_F(DevInfoWriterTest, TheSwitchFileIsOneByte)
{
    DevInfoWriter* writer = DevInfoWriter::instance();
    // The first init on a cache without enable.ini writes the single byte "1".
    writer->init();
    EXPECT_EQ(m_cache->read("enable.ini"), "1");
    writer->setEnabled(false);
    EXPECT_EQ(m_cache->read("enable.ini"), "0");
    // A start leaves the user's choice alone, whatever ENABLECONTEXT says.
    GlobalConfig::instance()->setEnableContext(true);
    writer->init();
    EXPECT_EQ(m_cache->read("enable.ini"), "0");
    writer->setEnabled(true);
    EXPECT_EQ(m_cache->read("enable.ini"), "1");

    // Deleted by hand while the menu is off: the next start switches it on.
    GlobalConfig::instance()->setEnableContext(false);
    fs::remove(m_cache->path("enable.ini"));
    // A missing file counts as a first start, so init writes "1" even though the config now says
    // off.
    writer->init();
    EXPECT_EQ(m_cache->read("enable.ini"), "1");
}

TEST_F(DevInfoWriterTest, AnIconThatCannotBeWrittenSuppressesItsListOnly)
{
    addNumbered(7);
    // A folder in place of dev-2.ico makes writing that icon fail. dev-1's icon is written before
    // it and dev-3's is not, and recent.ini, which would name dev-2, is removed without being
    // written again. more.ini (dev-6 and dev-7) is still written.
    fs::create_directories(m_cache->path("dev-2.ico"));
    leaveOldLists();
    DevInfoWriter::instance()->update(numberedIds(7));
    EXPECT_FALSE(m_cache->exists("recent.ini"));
    EXPECT_TRUE(m_cache->exists("dev-1.ico"));
    // The icons after the failing one are not written.
    EXPECT_FALSE(m_cache->exists("dev-3.ico"));
    EXPECT_EQ(m_cache->read("more.ini"), numberedLines(6, 7));
}

TEST_F(DevInfoWriterTest, AStoredPictureIsDrawnIntoTheIcon)
{
    // 32 x 16: scaled to 16 x 8 in the top half, corners rounded away.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps the decoded blue within near() of pure blue.
    ASSERT_TRUE(WidgetTest::twoColourImage(32, 16, Qt::blue, Qt::blue).save(&buffer, "JPEG", 100));
    // The fourth argument is the system type and the fifth the stored picture bytes. "garbled"
    // holds bytes that do not decode as a picture.
    m_cache->addDevice("wide", "Wide", "android", jpeg);
    m_cache->addDevice("garbled", "Garbled", "android", "not a picture");
    m_cache->write("garbled.ico", "older icon");
    DevInfoWriter::instance()->update({"wide", "garbled"});

    QImage icon;
    ASSERT_TRUE(icon.load(QString::fromStdString(m_cache->path("wide.ico")), "ICO"));
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    // The 32 x 16 picture keeps its aspect ratio as 16 x 8 at the top of the icon, so (8, 4) lies
    // inside it and is opaque blue, while (8, 12) lies below it and is transparent.
    EXPECT_TRUE(WidgetTest::near(icon.pixelColor(8, 4), Qt::blue));
    EXPECT_EQ(icon.pixelColor(8, 4).alpha(), 255);
    EXPECT_EQ(icon.pixelColor(8, 12).alpha(), 0) << "below the picture";
    EXPECT_LT(icon.pixelColor(0, 0).alpha(), 128) << "rounded corner";
    // A picture that cannot be read writes no icon; the older one stays, and
    // the device is listed all the same.
    EXPECT_EQ(m_cache->read("garbled.ico"), "older icon");
    // Both devices are listed in update order, whatever happened to their icons.
    EXPECT_EQ(m_cache->read("recent.ini"), "wide,Wide\r\ngarbled,Garbled\r\n");
}

} // namespace
