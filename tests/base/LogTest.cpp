/*
 * Tests RotatingLogFile and the logging path that runs from LogStream through FileLogWriter, which
 * GlobalConfig's FILELOG and console flags steer. Log lines are UTF-8, start with a month/day time
 * stamp with milliseconds and end in CR LF. The writer appends to base_0.log, and when a line
 * takes the file past its size limit, older files shift up by index and only a fixed number are
 * kept. The cases cover format, appending across opens, rotation, retention, lines dropped when
 * the file cannot be opened, where each level goes, and whole lines from many threads.
 */
#include "CachePath.h"
#include "FileLogWriter.h"
#include "GlobalConfig.h"
#include "LogStream.h"
#include "RotatingLogFile.h"
#include "ShellTestSupport.h"
#include "WritablePathChecker.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;

namespace {

// Captures month, day and hour in groups 1 to 3 and the message in group 4; the stamp has no year.
const QRegularExpression LinePattern(
    "^\\[(0[1-9]|1[0-2])/([0-2][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}\\] "
    "(.*)$");

// The texts of the lines of a log file; every line must carry the time stamp
// and end with CR LF.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> texts;
    // The content is decoded as UTF-8 so that Hangul and umlauts compare as text.
    const QString content = QString::fromUtf8(QByteArray::fromStdString(readFile(path)));
    if (content.isEmpty())
        return texts;
    EXPECT_TRUE(content.endsWith("\r\n")) << path;
    QStringList lines = content.split("\r\n");
    // Splitting on CR LF leaves an empty piece after the final terminator, and that piece is
    // dropped here.
    lines.removeLast();
    for (const QString& line : lines) {
        const auto match = LinePattern.match(line);
        // A line that does not match still adds an empty text, so the line count stays correct and
        // the failed expectation points at the line.
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        texts.push_back(match.captured(4).toStdString());
    }
    return texts;
}

int logFileCount(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind starting at position 0 is a prefix test, so only files whose names begin with zuv_
        // are counted.
        if (entry.path().filename().string().rfind("zuv_", 0) == 0)
            ++count;
    }
    return count;
}

class RotatingLogFileTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary folder; base is the prefix to which _N.log is added, as
    // file() spells out.
    std::string folder = TestEnvironment::makeTempDir("log");
    QString base = QString::fromStdString(folder) + "/zuv";
    std::string file(int index) const { return folder + "/zuv_" + std::to_string(index) + ".log"; }
};

} // namespace

TEST_F(RotatingLogFileTest, WritesTimeStampedUtf8LinesWithoutAYear)
{
    // The arguments are the base path, the number of files kept (30) and the size limit in bytes.
    RotatingLogFile log(base, 30, 2000000);
    log.open();
    log.write("started");
    log.write("한글 und Umlaute: äöü");
    log.close();
    // A write after close() is dropped silently.
    log.write("after close is dropped");

    EXPECT_EQ(linesOf(file(0)), (std::vector<std::string>{"started", "한글 und Umlaute: äöü"}));
    const std::string raw = readFile(file(0));
    // Each stamp "[MM/dd hh:mm:ss.zzz] " is 21 bytes, so the file holds exactly the two stamps,
    // the two UTF-8 texts and two CR LF terminators.
    EXPECT_EQ(raw.size(), 2 * std::string("[MM/dd hh:mm:ss.zzz] ").size() +
                              std::string("started\r\n한글 und Umlaute: äöü\r\n").size());
    EXPECT_EQ(logFileCount(folder), 1);
}

TEST_F(RotatingLogFileTest, AppendsToTheCurrentFileAcrossOpens)
{
    {
        RotatingLogFile log(base, 30, 2000000);
        log.open();
        log.write("first run");
    }
    RotatingLogFile log(base, 30, 2000000);
    log.open();
    log.write("second run");
    EXPECT_EQ(linesOf(file(0)), (std::vector<std::string>{"first run", "second run"}));
}

TEST_F(RotatingLogFileTest, TheLineThatCrossesTheLimitIsWrittenWholeBeforeRotating)
{
    // Each line is 21 + 40 + 2 = 63 bytes. After the first line the file holds 63 bytes, under the
    // limit of 100. The second line takes it to 126 and is still written whole; the file then
    // moves to _1 and "next" starts a new _0.
    RotatingLogFile log(base, 30, 100);
    log.open();
    const std::string forty(40, 'a');
    log.write(QString::fromStdString(forty));
    log.write("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    log.write("next");

    EXPECT_EQ(linesOf(file(1)), (std::vector<std::string>{forty, std::string(40, 'b')}));
    EXPECT_GT(fs::file_size(file(1)), 100u);
    EXPECT_EQ(linesOf(file(0)), std::vector<std::string>{"next"});
}

TEST_F(RotatingLogFileTest, KeepsAtMostTheMaximumNumberOfFiles)
{
    RotatingLogFile log(base, 30, 50);
    log.open();
    // Every line crosses the limit, so each one ends up in a file of its own.
    for (int i = 1; i <= 35; ++i)
        log.write(QString("line %1 ").arg(i) + QString(60, 'x'));

    EXPECT_EQ(logFileCount(folder), 30);
    EXPECT_FALSE(fs::exists(file(30)));
    EXPECT_TRUE(linesOf(file(0)).empty());
    for (int index = 1; index <= 29; ++index) {
        const auto lines = linesOf(file(index));
        ASSERT_EQ(lines.size(), 1u) << index;
        EXPECT_EQ(lines[0].rfind("line " + std::to_string(36 - index) + " ", 0), 0u)
            << index << ": " << lines[0];
    }
}

TEST_F(RotatingLogFileTest, AFileThatCannotBeOpenedDropsLines)
{
    // open() does not create the missing folder, and the write is dropped without an error.
    RotatingLogFile log(QString::fromStdString(folder) + "/missing/zuv", 30, 100);
    log.open();
    log.write("dropped");
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

namespace {

class LoggingTest : public ::testing::Test
{
protected:
    // The writer and the singletons it depends on are reset before and after each test, so no log
    // file stays open across tests.
    LoggingTest() { reset(); }
    ~LoggingTest() override { reset(); }

    static void reset()
    {
        FileLogWriter::deleteInstance();
        GlobalConfig::deleteInstance();
        WritablePathChecker::deleteInstance();
        CachePath::deleteInstance();
    }

    // The config is initialised and FILELOG is set before the writer's init; the writer is
    // initialised last, once that flag is in place.
    void startLogging(bool fileLog)
    {
        GlobalConfig* config = GlobalConfig::instance();
        config->init();
        config->setFileLog(fileLog);
        FileLogWriter::instance()->init();
    }

    std::string logFolder() const { return user.dataFolder() + "/log"; }
    // The current file is _0 in the log subfolder of the data folder.
    std::string currentLog() const { return logFolder() + "/zuv_0.log"; }

    ShellTest::UserFolders user;
};

// Collects what the process writes to its standard output meanwhile.
class StdoutCapture
{
public:
    StdoutCapture() : m_path(TestEnvironment::makeTempDir("stdout") + "/out")
    {
        // Output already buffered goes to the real stdout before the switch, so it does not leak
        // into the capture.
        std::fflush(stdout);
        // Keeps a duplicate of the original descriptor 1 so that restore() can put it back.
        m_saved = ::dup(1);
        // The capture file is put on descriptor 1 with dup2, and the extra descriptor is then
        // closed because 1 now refers to the file.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text()
    {
        restore();
        return readFile(m_path);
    }

private:
    void restore()
    {
        // restore() runs only once; both text() and the destructor call it.
        if (m_saved < 0)
            return;
        // Flushing first makes sure everything printed during the capture reaches the file before
        // descriptor 1 reverts.
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
    }

    std::string m_path;
    int m_saved = -1;
};

} // namespace

TEST_F(LoggingTest, WithFileLogOffNoLogFolderIsMade)
{
    startLogging(false);
    // With FILELOG off, neither a LogStream line nor a direct write creates the log folder.
    LogStream(LogStream::ConsoleAndFile) << "not written";
    FileLogWriter::instance()->write("nor this");
    EXPECT_FALSE(fs::exists(logFolder()));
}

TEST_F(LoggingTest, WithFileLogOnLinesGoToTheCurrentFile)
{
    startLogging(true);
    // The pieces of one stream are joined into a single line with no separator between them.
    LogStream(LogStream::ConsoleAndFile) << "------------V "
                                         << "3.5.17"
                                         << "------------";
    FileLogWriter::instance()->write("direct");
    EXPECT_EQ(linesOf(currentLog()),
              (std::vector<std::string>{"------------V 3.5.17------------", "direct"}));

    FileLogWriter::deleteInstance();
    // Deleting the writer closed the file; nothing is written without init.
    FileLogWriter::instance()->write("after teardown");
    // The write after the teardown added nothing, so the file still holds the two earlier lines.
    EXPECT_EQ(linesOf(currentLog()).size(), 2u);
}

TEST_F(LoggingTest, EachLevelReachesItsDestinations)
{
    startLogging(true);
    struct Case
    {
        int level;
        bool console;
        bool toFile;
        bool toStdout;
    };
    // Level 0 goes to the file only; level 1 goes to stdout only, and only in console mode; level
    // 2 goes to the file and, in console mode, also to stdout. Levels 3 and -1 go nowhere. Stdout
    // receives the text followed by a newline.
    for (const Case& c :
         {Case{0, false, true, false}, Case{0, true, true, false}, Case{1, false, false, false},
          Case{1, true, false, true}, Case{2, false, true, false}, Case{2, true, true, true},
          Case{3, true, false, false}, Case{-1, true, false, false}}) {
        GlobalConfig::instance()->setConsole(c.console);
        const std::string text =
            "level " + std::to_string(c.level) + (c.console ? " console" : " quiet");
        // A fresh capture for each case means each one sees only its own output.
        StdoutCapture capture;
        LogStream(c.level) << QString::fromStdString(text);
        const std::string out = capture.text();

        EXPECT_EQ(out, c.toStdout ? text + "\n" : "") << text;
        const auto lines = linesOf(currentLog());
        const bool inFile = std::find(lines.begin(), lines.end(), text) != lines.end();
        EXPECT_EQ(inFile, c.toFile) << text;
    }
}

// Eight threads each write 250 lines; every line's 40-letter tail must be its own thread's letter,
// and 2000 distinct lines show that none was split, mixed with another or lost.
TEST_F(LoggingTest, LinesFromManyThreadsStayWhole)
{
    startLogging(true);
    constexpr int Threads = 8;
    constexpr int Lines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                LogStream(LogStream::FileOnly)
                    << QString("thread %1 line %2 ").arg(t).arg(i) << QString(40, QChar('a' + t));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::string> seen;
    for (const std::string& line : linesOf(currentLog())) {
        const auto match = QRegularExpression("^thread ([0-7]) line ([0-9]+) ([a-h]{40})$")
                               .match(QString::fromStdString(line));
        ASSERT_TRUE(match.hasMatch()) << line;
        // The letter in group 3 must belong to the thread named in group 1, so a line whose tail
        // came from another thread fails here.
        EXPECT_EQ(match.captured(3), QString(40, QChar('a' + match.captured(1).toInt())));
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(Threads * Lines));
}
