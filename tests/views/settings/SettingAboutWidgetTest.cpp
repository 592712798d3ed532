/*
 * Tests the settings dialog's Information page: the address each button opens, and the manual
 * update check. The fixture links a closing window as the main window, so starting the updater can
 * be counted as a close. Each update case rewrites UPDATEURL in the config file to point at the
 * service and posts a version document there. The dialog's popups are collected by the message
 * recorder, and its queued answers are the user's replies. TearDown unlinks the window and
 * restores the English US default locale before the base teardown runs.
 */
#include "SettingsCase.h"

#include "CustomButton.h"
#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "MainWindowLink.h"
#include "SettingAboutWidget.h"
#include "SettingWidget.h"
#include "TestEnvironment.h"
#include "UpdateChecker.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>

// The Information page: the pages its buttons open and the manual update
// check against the double's update document.

namespace {

using namespace SettingsTest;
using WidgetTest::MessageRecorder;

// These texts are compared with EXPECT_EQ, so they must match what the page shows character for
// character.
const char* const NoUpdate = "No Update Found.\nYou Already Have The Lastest Version.";
const char* const NewVersion = "New Version Is Available.\nDo You Want To Update?\nThis Program "
                               "Will Close If You Click Yes.";
// The address the share buttons pass as their single query value.
const char* const Site = "https://www.parcelora.example";

class SettingAboutWidgetTest : public SettingsCase
{
public:
    void SetUp() override
    {
        SettingsCase::SetUp();
        // Installed before any dialog opens, so a close requested by the update path reaches
        // window and is counted in window.closes.
        MainWindowLink::install(&window);
    }
    void TearDown() override
    {
        // Unlinked before the base teardown, because window is a fixture member and is destroyed
        // with it.
        MainWindowLink::install(nullptr);
        // Some tests change the default locale, so it is put back here for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SettingsCase::TearDown();
    }

    // Points the update check at the given address, as "config.ini" would.
    void useUpdateUrl(const std::string& url)
    {
        // The path is read before deleteInstance, while the instance that knows it still exists.
        const QString path = GlobalConfig::instance()->configFilePath();
        GlobalConfig::deleteInstance();
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue("UPDATEURL", QString::fromStdString(url));
        }
        // A fresh instance rereads the file and so picks up the new UPDATEURL.
        GlobalConfig::instance()->init();
    }
    // Points the check at the service's version page and posts a document there; only the version
    // differs from case to case.
    void serve(const char* version)
    {
        useUpdateUrl(service->baseUrl() + "/update/version.php");
        Json::Value document(Json::objectValue);
        document["version"] = version;
        document["need_update"] = "no";
        document["location"] = "https://127.0.0.1/parcelora-setup.sh";
        service->control("POST", "update", document);
    }
    // Presses the page's button and returns what it opened.
    QUrl opened(SettingWidget& dialog, const char* button)
    {
        // The count taken first makes an extra opening fail the check; with nothing opened an
        // empty QUrl comes back, so later checks fail rather than index an empty list.
        const int before = launcher.opened().size();
        child<CustomButton>(dialog, button)->click();
        EXPECT_EQ(launcher.opened().size(), before + 1) << button;
        return launcher.opened().isEmpty() ? QUrl() : launcher.opened().last();
    }
    QString updaterPath() const
    {
        // The updater is expected beside the executable and is started with this path alone.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_updt");
    }

    WidgetTest::ClosingWindow window;
};

TEST_F(SettingAboutWidgetTest, EachButtonOpensItsPage)
{
    // A null path skips the path check, and a null query key requires an empty query. For example,
    // "faq" must give path "/web/page/faq" and exactly one item, lang=en.
    const struct
    {
        const char* button;
        const char* host;
        const char* path;
        const char* queryKey;
        const char* queryValue;
    } cases[] = {
        {"shareFacebook", "www.facebook.com", "/sharer/sharer.php", "u", Site},
        {"shareTwitter", "twitter.com", "/intent/tweet", "url", Site},
        {"shareGoogle", "plus.google.com", "/share", "url", Site},
        {"appStore", "apps.apple.com", nullptr, nullptr, nullptr},
        {"googlePlay", "play.google.com", "/store/apps/details", "id", "com.tolquin.parcelora"},
        {"windowsStore", "www.microsoft.com", nullptr, nullptr, nullptr},
        {"channelFacebook", "www.facebook.com", nullptr, nullptr, nullptr},
        {"channelTwitter", "twitter.com", nullptr, nullptr, nullptr},
        {"channelGoogle", "plus.google.com", nullptr, nullptr, nullptr},
        {"channelYoutube", "www.youtube.com", nullptr, nullptr, nullptr},
        {"official", "www.parcelora.example", nullptr, nullptr, nullptr},
        {"contact", "parcelora.zendesk.com", "/hc/en-us/requests/new", nullptr, nullptr},
        {"faq", "www.parcelora.example", "/web/page/faq", "lang", "en"},
        {"terms", "www.parcelora.example", "/web/page/terms", nullptr, nullptr},
    };
    auto dialog = openDialog();
    // Switches to the Information page so that its buttons are shown before they are clicked.
    dialog->aboutPushed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const QUrl url = opened(*dialog, c.button);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.host(), c.host);
        if (c.path) {
            EXPECT_EQ(url.path(), c.path);
        }
        const QUrlQuery query(url);
        if (c.queryKey) {
            EXPECT_EQ(query.queryItems().size(), 1);
            EXPECT_EQ(query.queryItemValue(c.queryKey, QUrl::FullyDecoded), c.queryValue);
            // The shared address travels encoded, as one value.
            if (QString(c.queryValue).startsWith("https")) {
                // The shared https address must be percent-encoded, so its own ":" and "/" stay
                // inside the one query value.
                EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("https%3A%2F%2F"));
            }
        } else {
            EXPECT_TRUE(query.isEmpty());
        }
    }
    // No button on this page may raise a popup.
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

TEST_F(SettingAboutWidgetTest, KoreanLocaleGetsTheKoreanHelpPagesOthersTheEnglishOnes)
{
    // Only Korean switches the contact path to "/hc/ko" and the FAQ language to "ko"; any other
    // language, here Japanese and German, gets the English pages.
    const struct
    {
        QLocale::Language language;
        const char* contactPath;
        const char* faqLanguage;
    } cases[] = {
        {QLocale::Korean, "/hc/ko/requests/new", "ko"},
        {QLocale::Japanese, "/hc/en-us/requests/new", "en"},
        {QLocale::German, "/hc/en-us/requests/new", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        // Set before the dialog is built, and each case opens a new dialog.
        QLocale::setDefault(QLocale(c.language));
        auto dialog = openDialog();
        dialog->aboutPushed();
        EXPECT_EQ(opened(*dialog, "contact").path(), c.contactPath);
        EXPECT_EQ(QUrlQuery(opened(*dialog, "faq")).queryItemValue("lang"), c.faqLanguage);
    }
}

TEST_F(SettingAboutWidgetTest, ThePageShowsTheProgramsVersion)
{
    auto dialog = openDialog();
    EXPECT_EQ(child<QLabel>(*dialog, "version")->text(), "Version 3.5.17");
}

// The manual check: what the user is told, and when the updater starts.
TEST_F(SettingAboutWidgetTest, TheUpdateCheckTellsAndStartsTheUpdaterOnlyWhenAccepted)
{
    bool transferring = false;
    // transferring is captured by reference, so each case can change it without installing the
    // check again.
    UpdateChecker::instance()->setTransferCheck([&] { return transferring; });
    // Equal, older and empty versions all read as no update. A newer one asks first: "No" stops
    // there. In "newer while sending" (3.6 against 3.5.17) the "Yes" leads to a second question
    // about the transfer, and with no answer left the updater does not start. Only "4.0" with
    // "Yes" starts it. The accepted case must stay last, because starts and closes add up across
    // cases.
    const struct
    {
        const char* what;
        const char* version;
        bool transferRuns;
        QList<MessageRecorder::Answer> answers;
        QStringList texts;
        bool started;
    } cases[] = {
        {"same version", "3.5.17", false, {}, {NoUpdate}, false},
        {"older version", "3.5.16", false, {}, {NoUpdate}, false},
        {"malformed version", "", false, {}, {NoUpdate}, false},
        {"newer, declined", "3.5.18", false, {MessageRecorder::No}, {NewVersion}, false},
        {"newer while sending",
         "3.6",
         true,
         {MessageRecorder::Yes},
         {NewVersion, "There Is A File Being Sent.\nCancel The Transfer Before Updating?"},
         false},
        {"newer, accepted", "4.0", false, {MessageRecorder::Yes}, {NewVersion}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.version);
        transferring = c.transferRuns;
        // Clears what earlier cases recorded and queues this case's answers in order.
        messages.recorder().messages.clear();
        messages.recorder().answers = c.answers;
        auto dialog = openDialog();
        dialog->aboutPushed();
        child<CustomButton>(*dialog, "checkUpdate")->click();
        QStringList texts;
        for (const auto& message : messages.recorder().messages)
            texts << message.text;
        EXPECT_EQ(texts, c.texts);
        // These counts add up over the whole loop, so they are zero until the accepted last case
        // makes them one.
        EXPECT_EQ(launcher.started().size(), c.started ? 1 : 0);
        EXPECT_EQ(window.closes, c.started ? 1 : 0);
    }
    // Exactly one start over all cases, with the updater path as its only entry.
    ASSERT_EQ(launcher.started().size(), 1);
    EXPECT_EQ(launcher.started()[0], QStringList{updaterPath()});
}

TEST_F(SettingAboutWidgetTest, AnUpdateCheckLeftByClosingTheDialogSaysNothingLater)
{
    serve("3.5.17");
    // A one-entry script that holds the reply to the version page until releaseHeld lets it go.
    Json::Value held(Json::arrayValue);
    held.append(Json::Value(Json::objectValue));
    held[0]["hold"] = true;
    service->script("/update/version.php", held);
    auto dialog = openDialog();
    dialog->aboutPushed();
    auto* check = child<CustomButton>(*dialog, "checkUpdate");
    bool enabledDuringTheWait = true;
    // The check waits in a loop of its own; this runs there.
    QTimer::singleShot(0, [&] {
        enabledDuringTheWait = check->isEnabled();
        dialog->reject();
        // releaseHeld reports how many held replies it let go; here it must be the one request.
        EXPECT_EQ(service->releaseHeld("/update/version.php", 1), 1);
    });
    check->click();
    // The button is disabled while the reply is awaited.
    EXPECT_FALSE(enabledDuringTheWait) << "a second press would send a second request";
    EXPECT_TRUE(check->isEnabled());
    // Closing the dialog before the reply comes means no popup, not even "No Update", is shown
    // later.
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_EQ(service->requests("/update/version.php").size(), 1u);
}

TEST_F(SettingAboutWidgetTest, AnUnreachableUpdateServerReadsAsNoUpdate)
{
    // freeLoopbackPort gives a port with nothing listening, so the request fails to connect.
    useUpdateUrl("http://127.0.0.1:" +
                 std::to_string(ParceloraTest::TestEnvironment::freeLoopbackPort()) + "/v.php");
    auto dialog = openDialog();
    dialog->aboutPushed();
    child<CustomButton>(*dialog, "checkUpdate")->click();
    // A failed request gives one Notice saying no update was found, and the updater is not
    // started.
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, NoUpdate);
    EXPECT_EQ(messages.recorder().messages[0].type, CustomPopUpWidget::Notice);
    EXPECT_TRUE(launcher.started().isEmpty());
}

} // namespace
