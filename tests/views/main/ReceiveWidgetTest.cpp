/*
 * Tests the Input Key dialog against the service double. A key from a separately run command-line
 * sender downloads into the inbox; an empty or unknown key leaves the dialog idle with an error; a
 * share key waits on the terms dialog; and a receive folder that stalls or refuses writing is
 * handled without holding the window or asking the service. Each test uses the fixture's dialog,
 * shown without a parent, and enter(), which sets the key field and presses Return. isIdle() tells
 * when the dialog is back at its key field, and answerTerms() answers the terms dialog while
 * recording what it showed.
 */
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "AppDelays.h"
#include "ChildProcess.h"
#include "CustomButton.h"
#include "CustomLoadingLabel.h"
#include "FatDrive.h"
#include "GlobalConfig.h"
#include "LinkSharingTermsDialog.h"
#include "MessagePresenter.h"
#include "ReceiveWidget.h"
#include "RecvFolderChecker.h"
#include "TermsAnswerer.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The Input Key dialog: typing a key receives its files, and a share key
// needs the partner's terms accepted first.

namespace {

using namespace FlowTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

class ReceiveWidgetTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        // The rooms' cards, as the program shows them.
        TransItemHost::install(&host);
        dialog = std::make_unique<ReceiveWidget>(nullptr);
        dialog->show();
    }
    void TearDown() override
    {
        dialog.reset();
        AppDelays::setDivisor(1);
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }

    // setText sends no key events; only the Return that follows is a keystroke.
    void enter(const QString& key)
    {
        dialog->keyEdit()->setText(key);
        QTest::keyClick(dialog->keyEdit(), Qt::Key_Return);
    }
    // Idle means the key field shows and the loading label does not. Testing visibility relative
    // to the dialog keeps the answer meaningful while the dialog itself is hidden.
    bool isIdle() const
    {
        return dialog->keyEdit()->isVisibleTo(dialog.get()) &&
               !dialog->loadingLabel()->isVisibleTo(dialog.get());
    }
    // Answers the terms dialog, once it is open, the given way.
    void answerTerms(std::function<void(LinkSharingTermsDialog*)> answer)
    {
        // Records the label's text and whether it is plain text before giving the answer, so the
        // test can check both after the terms dialog has gone.
        ShareTest::answerTerms(dialog.get(), [this, answer](LinkSharingTermsDialog* terms) {
            shownTerms = terms->termsLabel()->text();
            plainTerms = terms->termsLabel()->textFormat() == Qt::PlainText;
            answer(terms);
        });
    }

    ProbeHost host;
    std::unique_ptr<ReceiveWidget> dialog;
    QString shownTerms;
    bool plainTerms = false;
};

TEST_F(ReceiveWidgetTest, ReceivesTheFilesOfAKeyFromAnotherDevice)
{
    const std::string outbox = makeFolder("cli-outbox");
    ParceloraTest::writeFile(outbox + "/report.txt", "quarterly words");
    // The sender runs as a child process with its own data folder, pointed at the same service
    // double and given a free loopback port through its environment.
    ChildProcess sender(
        TestEnvironment::binDir() + "/parcelora-cli",
        {"--api-url", service->apiUrl(), "--push-url", service->pushUrl(), "--data-dir",
         makeFolder("cli"), "send", outbox + "/report.txt"},
        {{"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
    // The child prints a line starting with KEY and a space; substr(4) drops those four
    // characters, leaving the key.
    const auto line =
        sender.waitForLine([](const std::string& l) { return l.rfind("KEY ", 0) == 0; });
    ASSERT_TRUE(line.has_value()) << sender.stderrText();
    enter(QString::fromStdString(line->substr(4)));

    // Right after Return, the field is hidden and cleared and the loading label shows.
    EXPECT_TRUE(dialog->loadingLabel()->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->keyEdit()->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->keyEdit()->text().isEmpty());
    // The dialog goes as soon as the transfer begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() == 1; }, 60000));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/report.txt"), "quarterly words");
    // The child must exit with 0 once the transfer has ended.
    EXPECT_EQ(sender.waitForExit(), 0) << sender.stderrText();
}

TEST_F(ReceiveWidgetTest, AnEmptyFieldDoesNothingAndAnErrorShowsUntilTheNextKeystroke)
{
    // Return and the push button on an empty field send nothing and leave the dialog idle.
    enter(QString());
    QTest::mouseClick(dialog->pushKeyButton(), Qt::LeftButton);
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(service->requests("/api/v1/key/search").size(), 0u);

    // Sent as typed, blanks and all; the service knows no such key.
    enter(" 999999 ");
    ASSERT_TRUE(service->waitForRequests("", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle(); }, 60000));
    // The unknown key ends in Invalid Key with the dialog still open, and any keystroke in the
    // field clears the error.
    EXPECT_EQ(dialog->errorLabel()->text(), "Invalid Key");
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->keyEdit(), Qt::Key_1);
    EXPECT_TRUE(dialog->errorLabel()->text().isEmpty());
}

TEST_F(ReceiveWidgetTest, AShareKeyDownloadsOnlyOnceItsTermsWereAccepted)
{
    Json::Value terms(Json::arrayValue);
    Json::Value text(Json::objectValue);
    // The body is padded with blank lines and spaces; the terms label must show it trimmed and as
    // plain text.
    text["raw_body"] = "\n\n  Be kind to the cloud.  \n\n";
    terms.append(text);
    service->script("/linksharing/terms", terms, "GET", true);
    struct Case
    {
        const char* name;
        bool accept;
        QString error;
    };
    // Closed first, then accepted. Once accepted the terms are never asked for again, so this
    // order matters.
    for (const Case& c : {Case{"closed by the frame", false, "The Terms Were Not Accepted"},
                          Case{"accepted", true, QString()}}) {
        SCOPED_TRACE(c.name);
        // closeTerms leaves the flag false and the dialog idle with its error; acceptTerms lets
        // the download run and the dialog go.
        answerTerms(c.accept ? &ShareTest::acceptTerms : &ShareTest::closeTerms);
        enter(makeLink("shared.txt", "shared words"));
        if (c.accept) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() == 1; }, 60000));
            EXPECT_EQ(ParceloraTest::readFile(inbox() + "/shared.txt"), "shared words");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle(); }, 60000));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->errorLabel()->text(), c.error);
            EXPECT_TRUE(history().isEmpty());
        }
        EXPECT_EQ(shownTerms, "Be kind to the cloud.");
        EXPECT_TRUE(plainTerms);
        EXPECT_EQ(GlobalConfig::instance()->getShareLinkTermsAccepted(), c.accept);
    }
    // Accepted once, the terms are not fetched again.
    const size_t fetched = service->requests("/linksharing/terms").size();
    // The accepted case hid the dialog, so it is shown again. The history reaches two because it
    // still holds the earlier file.
    dialog->show();
    enter(makeLink("more.txt", "more words"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() == 2; }, 60000));
    EXPECT_EQ(service->requests("/linksharing/terms").size(), fetched);
}

TEST_F(ReceiveWidgetTest, TermsThatNeverComeEndTheWaitAndNothingIsDownloaded)
{
    Json::Value held(Json::arrayValue);
    Json::Value hold(Json::objectValue);
    hold["hold"] = true;
    held.append(hold);
    service->script("/linksharing/terms", held);
    // The held reply never answers, so the dialog's wait for the terms has to end by itself; the
    // divisor shortens that wait, and TearDown puts it back.
    AppDelays::setDivisor(100);
    enter(makeLink("shared.txt", "shared words"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle() && !dialog->errorLabel()->text().isEmpty(); },
                                60000));
    EXPECT_EQ(dialog->errorLabel()->text(), "The Terms Of The Share Link Could Not Be Loaded");
    EXPECT_FALSE(GlobalConfig::instance()->getShareLinkTermsAccepted());
    EXPECT_TRUE(history().isEmpty());
    // The held request is released so that it does not outlive the test.
    service->releaseHeld("/linksharing/terms");
}

TEST_F(ReceiveWidgetTest, ALongErrorShowsWholeInEveryLanguage)
{
    const auto translated = [](const char* context, const char* text) {
        return QCoreApplication::translate(context, text);
    };
    // The longest words the dialog shows, each by its name.
    const std::vector<std::pair<const char*, std::function<QString()>>> errors = {
        {"upload",
         [&] { return translated("Receiver", "Upload Incomplete, Ask Other Party to Reupload"); }},
        {"folder",
         [&] {
             return translated("Receiver", "The Receiving Folder Cannot Be Created Or Written To");
         }},
        {"read_only",
         [&] {
             return translated("RecvFolderChecker",
                               "The Receiving Folder Cannot Be Written To (%1)")
                 .arg(translated("RecvFolderChecker", "Read-only file system"));
         }},
        {"denied",
         [&] {
             return translated("RecvFolderChecker",
                               "The Receiving Folder Cannot Be Written To (%1)")
                 .arg(translated("RecvFolderChecker", "Permission denied"));
         }},
    };
    // An empty language means English with no translator. For ko and ja the text must differ from
    // English, which shows that the translation was loaded.
    for (const char* language : {"", "ko", "ja"}) {
        for (const auto& [name, error] : errors) {
            SCOPED_TRACE(language);
            SCOPED_TRACE(name);
            // The English text is taken before any translator is installed.
            const QString english = error();
            QTranslator translator;
            if (*language) {
                ASSERT_TRUE(
                    translator.load(QStringLiteral(":/resource/lang/lang_%1.qm").arg(language)));
                QCoreApplication::installTranslator(&translator);
            }
            ReceiveWidget shown(nullptr);
            shown.show();
            const QString text = error();
            EXPECT_EQ(text != english, *language != 0) << "translated";
            shown.error(text);
            // Lays the shown error out. The translator is removed right after, since the label
            // already holds the text.
            QCoreApplication::processEvents();
            QCoreApplication::removeTranslator(&translator);

            QLabel* label = shown.errorLabel();
            EXPECT_EQ(label->text(), text);
            // The label lies inside the dialog, and its whole text fits in it.
            const QRect inDialog(label->mapTo(&shown, QPoint()), label->size());
            EXPECT_TRUE(shown.rect().contains(inDialog)) << inDialog.x() << "," << inDialog.width();
            // Word-wrapped within the label's contents, the text's bounding rect must fit in both
            // directions, so nothing is cut off.
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), Qt::AlignLeft | Qt::TextWordWrap, text);
            EXPECT_LE(needed.width(), label->contentsRect().width());
            EXPECT_LE(needed.height(), label->contentsRect().height());
            // Nor does it reach into the key field.
            const QRect field(shown.keyEdit()->mapTo(&shown, QPoint()), shown.keyEdit()->size());
            EXPECT_FALSE(field.intersects(inDialog));
            // When the snapshot folder is set, each case saves a picture named by language and
            // error, with en for English.
            if (!qEnvironmentVariableIsEmpty("PARCELORA_SNAPSHOT_DIR"))
                shown.grab().save(qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR") +
                                  QStringLiteral("/input_key_error_%1_%2.png")
                                      .arg(*language ? language : "en", name));
        }
    }
}

} // namespace

// The receive folder on a drive that stops answering: the key typed leaves
// the window's thread free, the dialog says it is checking, and the receive
// goes on once the drive answers.
TEST_F(ReceiveWidgetTest, AKeyTypedWhileTheReceiveFolderDoesNotAnswerHoldsNoWindow)
{
    ParceloraTest::FatDrive drive(makeFolder("drive"));
    // A nonempty problem() means the drive is not available here, and the test is skipped.
    if (!drive.problem().empty())
        GTEST_SKIP() << drive.problem();
    const std::string folder = drive.path() + "/inbox";
    std::filesystem::create_directories(folder);
    GlobalConfig::instance()->setRecvPath(QString::fromStdString(folder));

    // Resumed from aside once the key was typed, or after a stall far longer
    // than any wait of the window, whichever comes first.
    std::mutex mutex;
    std::condition_variable cond;
    bool typed = false;
    bool resumed = false;
    // The drive stalls before the key is typed. The thread resumes it when told the key was typed,
    // or when Deadline passes.
    drive.stall();
    std::thread resumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait_for(lock, ParceloraTest::TestDelays::Deadline, [&] { return typed; });
        drive.resume();
        resumed = true;
    });
    enter("123456");
    bool answeredInTime = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Read under the lock once enter() has returned. Had enter() blocked on the drive, the
        // thread would have passed Deadline and set resumed first, making answeredInTime false.
        answeredInTime = !resumed;
        typed = true;
    }
    // Read before the drive resumes, so the checking label is seen while the folder still does not
    // answer.
    const bool checking = dialog->checkingLabel()->isVisibleTo(dialog.get());
    cond.notify_all();
    resumer.join();

    EXPECT_TRUE(answeredInTime) << "the window waited for the drive";
    EXPECT_TRUE(checking);
    // The drive answers: the key goes to the service, which knows no such
    // key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle(); }, 60000));
    EXPECT_FALSE(dialog->checkingLabel()->isVisibleTo(dialog.get()));
    // Once the folder answers, the key 123456 is searched for, and the service does not know it.
    EXPECT_EQ(dialog->errorLabel()->text(), "Invalid Key");
}

// A receive folder that cannot take files: one that is there but refuses
// writing is named with the reason, as the driver names it, and no key goes
// to the service; a missing one is asked for, and the dialog stops saying it
// is checking once the answer is in.
TEST_F(ReceiveWidgetTest, AFolderThatCannotTakeFilesIsToldAndNoKeyIsAskedFor)
{
    ParceloraTest::FatDrive locked(makeFolder("locked"), ParceloraTest::FatDrive::Mount::ReadOnly);
    if (!locked.problem().empty())
        GTEST_SKIP() << locked.problem();
    // Looks at the dialog under each box and folder dialog.
    struct Watcher : WidgetTest::MessageRecorder
    {
        std::function<void()> look;
        // Runs look before the box is recorded, so it sees the dialog under every box.
        void present(CustomPopUpWidget& box) override
        {
            look();
            MessageRecorder::present(box);
        }
    };
    auto installed = std::make_unique<Watcher>();
    Watcher& watcher = *installed;
    MessagePresenter::install(std::move(installed));
    // Its destructor restores the presenter and the folder chooser even when an ASSERT leaves the
    // test early.
    struct Uninstall
    {
        ~Uninstall()
        {
            MessagePresenter::install(nullptr);
            RecvFolderChecker::setFolderChooser(nullptr);
        }
    } uninstall;
    int checkingUnderneath = 0;
    int looks = 0;
    watcher.look = [&] {
        ++looks;
        if (dialog->checkingLabel()->isVisibleTo(dialog.get()))
            ++checkingUnderneath;
    };
    // The folder dialog counts as a look too, and it answers with no folder.
    RecvFolderChecker::setFolderChooser([&](QWidget*, const QString&, const QString&) {
        watcher.look();
        return QString();
    });

    struct Case
    {
        const char* name;
        std::string folder;
        QString error;
        QStringList messages;
    };
    // Read-only drive: the error names the reason and no box shows. Missing folder: one box asks
    // for a folder, and the error stays empty.
    const std::vector<Case> cases = {
        {"a read-only drive",
         locked.path(),
         "The Receiving Folder Cannot Be Written To (Read-only file system)",
         {}},
        {"a missing folder, none chosen",
         makeFolder("gone") + "/inbox",
         QString(),
         {"No Receiving Path Selected.\nPlease Select A Folder."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watcher.messages.clear();
        looks = checkingUnderneath = 0;
        GlobalConfig::instance()->setRecvPath(QString::fromStdString(c.folder));
        enter("123456");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return isIdle() && !dialog->checkingLabel()->isVisibleTo(dialog.get()); },
            60000));
        EXPECT_EQ(dialog->errorLabel()->text(), c.error);
        QStringList shown;
        for (const auto& message : watcher.messages)
            shown << message.text;
        EXPECT_EQ(shown, c.messages);
        // Two looks per box, one for the box and one for the folder dialog: 0 for the read-only
        // drive and 2 for the missing folder.
        EXPECT_EQ(looks, c.messages.size() * 2) << "a box and the folder dialog for each";
        // The checking label never shows under a box or a folder dialog.
        EXPECT_EQ(checkingUnderneath, 0);
        EXPECT_TRUE(dialog->isVisible());
        // Neither case sends the key to the service or makes a history entry.
        EXPECT_EQ(service->requests("/api/v1/key/search").size(), 0u);
        EXPECT_TRUE(history().isEmpty());
    }
}
