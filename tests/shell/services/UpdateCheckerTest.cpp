/*
 * Tests the update check end to end against the test service. First the version comparison and the
 * XML reader are checked on their own. Then UpdateChecker asks for the document with the program's
 * version and judges it by version or by the server's exact "yes". It turns down broken, failed,
 * oversized, silent or unsafe answers. The start-up flow asks the user, launches the updater
 * beside the program and closes the main window. Fixture cases have a window that counts closes, a
 * recorder that captures pop-ups and answers them from a list, and a launcher that records or
 * fails starts.
 */
#include "UpdateChecker.h"
#include "DoneReceiver.h"
#include "MainWindowLink.h"
#include "RequestUpdateInfo.h"
#include "ServicesCase.h"
#include "UpdateInfoReader.h"

#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

using ServicesTest::ServicesCase;
using WidgetTest::MessageRecorder;

namespace {

// Expected pop-up texts, compared in full; the translated ones are checked at the end.
const char* const Question =
    "New version is available.\nDo you want to update?\nThis program will close if you click yes.";
const char* const Refusal = "There Is A File Being Sent.\nCancel The Transfer Before Updating?";
const char* const NotStarted = "The updater could not be started. Nothing was updated.";

// An installer location the updater fetches from; the check never does.
const char* const Installer = "https://127.0.0.1/parcelora-setup.sh";

// Fields posted to the test service's update control to set the document it serves; the location
// defaults to the https installer, which the location rule accepts.
Json::Value document(const char* version, const char* needToBeUpdated,
                     const char* location = Installer)
{
    Json::Value out(Json::objectValue);
    out["version"] = version;
    out["need_update"] = needToBeUpdated;
    out["location"] = location;
    return out;
}

// A one-answer script: the next request gets this status and body byte for byte, so a test can
// serve text no valid document would hold.
Json::Value rawAnswer(int status, const std::string& body)
{
    Json::Value answer(Json::objectValue);
    answer["status"] = status;
    answer["raw_body"] = body;
    Json::Value list(Json::arrayValue);
    list.append(answer);
    return list;
}

} // namespace

TEST(UpdateVersionCompare, NewerOlderAndEqualByUpToTenNumericParts)
{
    const struct
    {
        const char* candidate;
        const char* current;
        int expected;
    } cases[] = {
        {"3.5.18", "3.5.17", 1},
        {"3.6", "3.5.17", 1},
        {"4", "3.5.17", 1},
        {"3.5.17", "3.5.17", 0},
        {"3.5.17.0", "3.5.17", 0},
        {"3.5.16.9", "3.5.17", -1},
        // A part that is no number counts as 0.
        {"3.5.x", "3.5.17", -1},
        {"3..17", "3.0.17", 0},
        {"", "0", 0},
        {"", "3.5.17", -1},
        {"3.5.17a", "3.5.0", 0},
        {"99999999999.0", "1", -1},
        // Eleven parts are never compared, whichever side has them.
        {"9.9.9.9.9.9.9.9.9.9.9", "3.5.17", 0},
        {"3.5.17", "1.1.1.1.1.1.1.1.1.1.1", 0},
        // Ten parts still are, down to the last one.
        {"3.5.17.0.0.0.0.0.0.1", "3.5.17", 1},
        {"3.5.17", "3.5.17.0.0.0.0.0.0.1", -1},
    };
    // Traced: in 99999999999.0 the first part, too large to be a number, counts as 0 and loses to
    // 1; in 3.5.17a the third part is 0, matching 3.5.0.
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateChecker::isNewerVersion(QString::fromLatin1(c.candidate),
                                                QString::fromLatin1(c.current)),
                  c.expected)
            << c.candidate << " against " << c.current;
    }
}

// elementText yields the text of the first element with exactly that name, wherever it sits, or an
// empty string.
TEST(UpdateInfoReading, FirstElementOfTheExactNameAtAnyDepth)
{
    const struct
    {
        const char* what;
        const char* document;
        const char* name;
        const char* expected;
    } cases[] = {
        {"nested", "<a><b><Version>3.6</Version></b></a>", "Version", "3.6"},
        {"first wins", "<a><Version>1</Version><Version>2</Version></a>", "Version", "1"},
        {"case-sensitive", "<a><version>3.6</version></a>", "Version", ""},
        {"missing", "<a><Location>x</Location></a>", "Version", ""},
        {"text before a child", "<a><Version>3.<b/>6</Version></a>", "Version", "3."},
        {"entities", "<a><Location>http://h/?a=1&amp;b=2</Location></a>", "Location",
         "http://h/?a=1&b=2"},
        {"broken before", "<a><b></a><Version>3.6</Version>", "Version", ""},
        {"not xml", "Version=3.6", "Version", ""},
        {"blanks kept", "<a><NeedToBeUpdated> yes</NeedToBeUpdated></a>", "NeedToBeUpdated",
         " yes"},
    };
    for (const auto& c : cases) {
        const UpdateInfoReader reader(QString::fromUtf8(c.document));
        // Text stops at the first child element, so 3.<b/>6 yields only "3."; entities are decoded
        // and blanks kept, and a document broken before the element yields nothing.
        EXPECT_EQ(reader.elementText(QString::fromLatin1(c.name)), QString::fromUtf8(c.expected))
            << c.what;
    }
    // The three accessors read the fixed names Version, NeedToBeUpdated and Location.
    const UpdateInfoReader reader(QStringLiteral("<u><Version>4.0</Version><NeedToBeUpdated>yes</"
                                                 "NeedToBeUpdated><Location>L</Location></u>"));
    EXPECT_EQ(reader.version(), QStringLiteral("4.0"));
    EXPECT_EQ(reader.needToBeUpdated(), QStringLiteral("yes"));
    EXPECT_EQ(reader.location(), QStringLiteral("L"));
}

class UpdateCheckerTest : public ServicesCase
{
protected:
    // Settings point at the test service before any checker exists, and the window is installed so
    // an accepted update has something to close.
    void SetUp() override
    {
        ServicesCase::SetUp();
        startSettings();
        MainWindowLink::install(&window);
    }
    void TearDown() override
    {
        // The window is a fixture member, so its link is removed here, while the window still
        // exists.
        MainWindowLink::install(nullptr);
        ServicesCase::TearDown();
    }

    void serve(const char* version, const char* needToBeUpdated)
    {
        service().control("POST", "update", document(version, needToBeUpdated));
    }

    // Runs the start-up check to its end and returns what the receiver got.
    QList<bool> runStartupCheck()
    {
        DoneReceiver receiver;
        // The spy is attached before check starts, and count() is looked at first in case the
        // signal was emitted before the wait began.
        QSignalSpy done(UpdateChecker::instance(), SIGNAL(checkUpdateDone(bool)));
        UpdateChecker::instance()->check(&receiver);
        EXPECT_TRUE(done.count() > 0 ||
                    done.wait(int(ParceloraTest::TestDelays::Deadline.count())));
        // Lets anything still queued reach the receiver; its answers are copied out before the
        // local receiver goes away.
        QCoreApplication::processEvents();
        return receiver.answers;
    }

    QString updaterPath() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_updt");
    }

    // Counts close requests made by an accepted update.
    WidgetTest::ClosingWindow window;
    WidgetTest::ScopedMessages messages;
    // Records started programs and opened URLs without running them; failStarts makes starts fail.
    WidgetTest::ScopedLauncher launcher;
};

TEST_F(UpdateCheckerTest, TheDocumentIsAskedForWithThisVersion)
{
    // hasUpdate waits for the answer, so by its return exactly one GET has been made, with the
    // version set in the base SetUp as its query.
    EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(false));
    const Json::Value asked = service().requests("/update/version.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["method"].asString(), "GET");
    EXPECT_EQ(asked[0]["query"].asString(), "version=3.5.17");
}

TEST_F(UpdateCheckerTest, JudgedByVersionOrByTheServersWord)
{
    const struct
    {
        const char* version;
        const char* needToBeUpdated;
        bool byVersion;
        bool expected;
    } cases[] = {
        {"3.5.18", "no", true, true},     {"3.5.17", "yes", true, false},
        {"3.5.17.0", "no", true, false},  {"3.5.16", "yes", true, false},
        {"", "yes", true, false},         {"9.9.9.9.9.9.9.9.9.9.9", "no", true, false},
        {"3.5.17", "yes", false, true},   {"4.0", "no", false, false},
        {"3.5.17", "Yes", false, false},  {"3.5.17", " yes", false, false},
        {"3.5.17", "yes ", false, false}, {"3.5.17", "", false, false},
    };
    // By version, only a newer Version counts and the word is ignored; by word, only the exact
    // text yes counts, case and blanks included, whatever the version.
    for (const auto& c : cases) {
        // Each call fetches the document anew, so serving a new one per case is enough.
        serve(c.version, c.needToBeUpdated);
        EXPECT_EQ(UpdateChecker::instance()->hasUpdate(c.byVersion), c.expected)
            << "Version \"" << c.version << "\", NeedToBeUpdated \"" << c.needToBeUpdated
            << "\", by " << (c.byVersion ? "version" : "word");
    }
}

TEST_F(UpdateCheckerTest, DocumentsThatAreNoneMeanNoUpdate)
{
    const std::string path = "/update/version.php";
    const std::string newer = std::string("<Update><Version>9.0</Version><NeedToBeUpdated>yes</"
                                          "NeedToBeUpdated><Location>") +
                              Installer + "</Location></Update>";
    Json::Value dropped(Json::arrayValue);
    dropped.append(Json::Value(Json::objectValue));
    dropped[0]["drop"] = true;
    const struct
    {
        const char* what;
        Json::Value answers;
    } cases[] = {
        {"malformed", rawAnswer(200, "<Update <Version>9.0</Version><NeedToBeUpdated>yes")},
        {"empty", rawAnswer(200, "")},
        {"not xml", rawAnswer(200, "Version: 9.0\nNeedToBeUpdated: yes\n")},
        // An error page is no document, whatever it says.
        {"server error", rawAnswer(500, newer)},
        {"not found", rawAnswer(404, newer)},
        {"dropped", dropped},
        // No real document is this large; it is not read whole.
        {"larger than 1 MiB", rawAnswer(200, newer + std::string(1024 * 1024, ' '))},
    };
    for (const auto& c : cases) {
        service().script(path, c.answers);
        EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(false)) << c.what;
        // A script answer is used up by one request, so it is set again before the second call.
        service().script(path, c.answers);
        EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(true)) << c.what;
    }

    // Text after a zero byte is not part of the document.
    service().script(path, rawAnswer(200, std::string("<Update><Version>3.5.17</Version>\0", 34) +
                                              "<NeedToBeUpdated>yes</NeedToBeUpdated><Location>" +
                                              Installer + "</Location></Update>"));
    // The explicit length 34 keeps the zero byte in the string; the document then ends after
    // </Version>, leaving version 3.5.17, equal to the program's, and no yes, so it does not
    // count.
    EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(false));
    // And the real thing still counts.
    service().script(path, rawAnswer(200, newer));
    // The same body without the fault is newer and says yes, so the cases above failed for their
    // own reason.
    EXPECT_TRUE(UpdateChecker::instance()->hasUpdate(false));
}

TEST_F(UpdateCheckerTest, AnUnreachableOrSilentServerMeansNoUpdate)
{
    // Deleting GlobalConfig makes the next startSettings give a fresh instance, here with the
    // update URL on a port nothing listens on.
    GlobalConfig::deleteInstance();
    const int closedPort = ParceloraTest::TestEnvironment::freeLoopbackPort();
    startSettings({{"UPDATEURL", "http://127.0.0.1:" + std::to_string(closedPort) + "/v.php"}});
    EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(false));

    // A server that never answers: the wait ends at its time limit.
    GlobalConfig::deleteInstance();
    startSettings();
    serve("9.0", "yes");
    // Divides the client's time limit by 1000 so the held request gives up quickly.
    shortenDelays(1000);
    Json::Value held(Json::arrayValue);
    held.append(Json::Value(Json::objectValue));
    held[0]["hold"] = true;
    service().script("/update/version.php", held);
    EXPECT_FALSE(UpdateChecker::instance()->hasUpdate(false));
    // On a busy machine the client may give up before its request even
    // reached the double, and a hold no request used would hold the next
    // one: the script goes, and a request held at it stays so until the
    // double stops.
    service().script("/update/version.php", Json::Value(Json::arrayValue));
    // At the production limit the same server's answer counts again.
    shortenDelays(1);
    // Back at divisor 1, the unheld request gets the 9.0 yes document and counts.
    EXPECT_TRUE(UpdateChecker::instance()->hasUpdate(false));
}

TEST_F(UpdateCheckerTest, StartupCheckAsksAndReportsTheAnswer)
{
    const struct
    {
        const char* what;
        const char* needToBeUpdated;
        // Empty: no question may be asked.
        QList<MessageRecorder::Answer> answers;
        bool asked;
        bool done;
        bool started;
    } cases[] = {
        {"yes", "yes", {MessageRecorder::Yes}, true, true, true},
        {"return", "yes", {MessageRecorder::Return}, true, true, true},
        {"no", "yes", {MessageRecorder::No}, true, false, false},
        {"escape", "yes", {MessageRecorder::Escape}, true, false, false},
        {"no update", "no", {}, false, false, false},
        {"capital Yes", "Yes", {}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 3.5.17 equals the program's version, so only the word decides, and capital Yes shows the
        // word must match exactly.
        serve("3.5.17", c.needToBeUpdated);
        messages.recorder().messages.clear();
        messages.recorder().answers = c.answers;
        // Launches and closes build up across cases, so each is measured as a difference.
        const int startsBefore = launcher.started().size();
        const int closesBefore = window.closes;

        // The receiver hears true only when the user accepted.
        EXPECT_EQ(runStartupCheck(), QList<bool>{c.done});
        if (c.asked) {
            ASSERT_EQ(messages.recorder().messages.size(), 1);
            EXPECT_EQ(messages.recorder().messages[0].text, QString::fromLatin1(Question));
            EXPECT_EQ(messages.recorder().messages[0].type, int(CustomPopUpWidget::Question));
        } else {
            EXPECT_TRUE(messages.recorder().messages.isEmpty());
        }
        EXPECT_EQ(launcher.started().size() - startsBefore, c.started ? 1 : 0);
        EXPECT_EQ(window.closes - closesBefore, c.started ? 1 : 0);
        // A fresh checker per case, so nothing from the previous answer carries over.
        UpdateChecker::deleteInstance();
    }
    // The updater beside the program, with no arguments; no URL was opened.
    ASSERT_FALSE(launcher.started().isEmpty());
    // The launch is the updater path alone, with no arguments.
    EXPECT_EQ(launcher.started().first(), QStringList{updaterPath()});
    EXPECT_TRUE(launcher.opened().isEmpty());
}

TEST_F(UpdateCheckerTest, AnUpdateTheUpdaterWouldRefuseIsNotOffered)
{
    // Accepting closes the program, and the updater fetches an installer only
    // over https into a plain file name: anything else would leave nothing
    // running. Nor can it save a file whose name is longer than a file name
    // may be.
    const std::string longest = "https://127.0.0.1/" + std::string(255, 'a');
    // longest ends in a 255-character file name, the most a name may have; tooLong adds a 256th.
    const std::string tooLong = longest + "a";
    const struct
    {
        const char* location;
        bool offered;
    } cases[] = {
        {Installer, true},
        {longest.c_str(), true},
        {tooLong.c_str(), false},
        {"HTTPS://dl.parcelora.example/desktop/Parcelora-3.5.18.exe", true},
        {"http://127.0.0.1/parcelora-setup.sh", false},
        {"", false},
        {"ftp://127.0.0.1/parcelora-setup.sh", false},
        {"file:///tmp/parcelora-setup.sh", false},
        {"https:///parcelora-setup.sh", false},
        {"https://127.0.0.1/files/", false},
        {"https://127.0.0.1/files/..", false},
        {"https://127.0.0.1/..\\setup.exe", false},
        {"/parcelora-setup.sh", false},
    };
    // Every case answers No, so even an offered update ends false and nothing launches; what
    // differs is whether the question was asked at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        service().control("POST", "update", document("9.0", "yes", c.location));
        messages.recorder().messages.clear();
        messages.recorder().answers = {MessageRecorder::No};
        EXPECT_EQ(runStartupCheck(), QList<bool>{false});
        EXPECT_EQ(messages.recorder().messages.size(), c.offered ? 1 : 0);
        // The same rule governs hasUpdate and the static check, so a refused location is no update
        // at all, even at version 9.0.
        EXPECT_EQ(UpdateChecker::instance()->hasUpdate(true), c.offered);
        EXPECT_EQ(UpdateChecker::isInstallerLocationAccepted(QString::fromUtf8(c.location)),
                  c.offered);
        UpdateChecker::deleteInstance();
    }
    EXPECT_TRUE(launcher.started().isEmpty());
    EXPECT_EQ(window.closes, 0);
}

TEST_F(UpdateCheckerTest, StartupCheckOfAFailedReplyAsksNothing)
{
    // A 503 with no body: the check ends with false and never asks.
    service().script("/update/version.php", rawAnswer(503, ""));
    EXPECT_EQ(runStartupCheck(), QList<bool>{false});
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_TRUE(launcher.started().isEmpty());
    EXPECT_EQ(window.closes, 0);
}

TEST_F(UpdateCheckerTest, AnAcceptedUpdateIsRefusedWhileATransferRuns)
{
    serve("3.5.17", "yes");
    bool transferring = true;
    // The callback is read when the update would start, so flipping the flag later changes the
    // outcome.
    UpdateChecker::instance()->setTransferCheck([&transferring] { return transferring; });
    // Yes accepts the question; Close dismisses the refusal notice that follows.
    messages.recorder().answers = {MessageRecorder::Yes, MessageRecorder::Close};

    // The main window hears true, so it does not go on to the firewall check.
    EXPECT_EQ(runStartupCheck(), QList<bool>{true});
    ASSERT_EQ(messages.recorder().messages.size(), 2);
    EXPECT_EQ(messages.recorder().messages[1].text, QString::fromLatin1(Refusal));
    EXPECT_EQ(messages.recorder().messages[1].type, int(CustomPopUpWidget::Notice));
    EXPECT_TRUE(launcher.started().isEmpty());
    EXPECT_EQ(window.closes, 0);

    // Once the transfer is over, the same request goes through.
    transferring = false;
    // startUpdate goes straight to the launch without asking again.
    UpdateChecker::instance()->startUpdate();
    EXPECT_EQ(launcher.started(), QList<QStringList>{QStringList{updaterPath()}});
    EXPECT_EQ(window.closes, 1);
}

TEST_F(UpdateCheckerTest, AnUpdaterThatCannotStartLeavesTheProgramOpenAndSaysSo)
{
    // The updater missing from beside the program, say: a close would leave
    // the user with neither the program nor the update.
    serve("3.5.17", "yes");
    // With starts failing, the program must stay open and show a notice.
    launcher.failStarts();
    messages.recorder().answers = {MessageRecorder::Yes, MessageRecorder::Close};

    EXPECT_EQ(runStartupCheck(), QList<bool>{true});
    // The launch was tried once, with the updater path, before the notice.
    EXPECT_EQ(launcher.started(), QList<QStringList>{QStringList{updaterPath()}});
    ASSERT_EQ(messages.recorder().messages.size(), 2);
    EXPECT_EQ(messages.recorder().messages[1].text, QString::fromLatin1(NotStarted));
    EXPECT_EQ(messages.recorder().messages[1].type, int(CustomPopUpWidget::Notice));
    EXPECT_EQ(window.closes, 0);
}

TEST_F(UpdateCheckerTest, QuestionsAreTranslated)
{
    const struct
    {
        const char* catalogue;
        const char* question;
        const char* refusal;
        const char* notStarted;
    } cases[] = {
        {":/resource/lang/lang_ko.qm",
         "새 버전이 있습니다.\n업데이트하시겠습니까?\n예를 누르면 이 프로그램이 종료됩니다.",
         "전송 중인 파일이 있습니다.\n업데이트하려면 먼저 전송을 취소해 주세요.",
         "업데이트 프로그램을 시작하지 못했습니다. 아무것도 업데이트되지 않았습니다."},
        {":/resource/lang/lang_ja.qm",
         "新しいバージョンがあります。\nアップデートしますか？\n「はい」をクリックするとこのプログ"
         "ラムは終了します。",
         "送信中のファイルがあります。\nアップデートする前に転送をキャンセルしてください。",
         "アップデートプログラムを起動できませんでした。何も更新されていません。"},
    };
    // One flow per language shows all three texts: accepting during a transfer gives the question
    // and the refusal, then startUpdate with failing starts gives the notice.
    serve("3.5.17", "yes");
    bool transferring = true;
    UpdateChecker::instance()->setTransferCheck([&transferring] { return transferring; });
    launcher.failStarts();
    for (const auto& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QLatin1String(c.catalogue))) << c.catalogue;
        // Installed per case and removed at the end of the iteration, before the local translator
        // is destroyed, so one catalogue never answers for the next.
        QApplication::installTranslator(&translator);
        messages.recorder().messages.clear();
        messages.recorder().answers = {MessageRecorder::Yes, MessageRecorder::Close};
        runStartupCheck();
        ASSERT_EQ(messages.recorder().messages.size(), 2) << c.catalogue;
        EXPECT_EQ(messages.recorder().messages[0].text, QString::fromUtf8(c.question));
        EXPECT_EQ(messages.recorder().messages[1].text, QString::fromUtf8(c.refusal));
        transferring = false;
        // startUpdate asks no question, so only the notice's Close is needed.
        messages.recorder().answers = {MessageRecorder::Close};
        UpdateChecker::instance()->startUpdate();
        ASSERT_EQ(messages.recorder().messages.size(), 3) << c.catalogue;
        EXPECT_EQ(messages.recorder().messages[2].text, QString::fromUtf8(c.notStarted));
        // Set back so the next language again meets a running transfer.
        transferring = true;
        QApplication::removeTranslator(&translator);
    }
}
