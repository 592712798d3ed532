// The shared-links popover, its progress dialog, the social share panel and
// the partner's terms under the offscreen platform, with a real database
// file and a sender stand-in.
#include "ShareView.h"
#include "AppDelays.h"
#include "BottomBarHistory.h"
#include "CustomButton.h"
#include "CustomClipBoardLabel.h"
#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LinkSharingTermsDialog.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "MainWindowLink.h"
#include "MessagePresenter.h"
#include "MiddleBarHistory.h"
#include "QtWaits.h"
#include "ResumeBar.h"
#include "Send24LinkURL.h"
#include "SendTestSupport.h"
#include "ShareLinkSelect.h"
#include "ShareLoadingWidget.h"
#include "ShareState.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "SocialShareUrl.h"
#include "TestEnvironment.h"
#include "TopBarHistory.h"
#include "TopBarSend24Info.h"
#include "TransTaskItem.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace {

using WidgetTest::MessageRecorder;

// Saves a picture of the widget where PARCELORA_SNAPSHOT_DIR points, to look at.
void snapshot(QWidget& widget, const QString& name)
{
    // An unset or empty variable skips the grab, so ordinary runs write no pictures.
    const QString folder = qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + "/" + name + ".png");
}

// Stands in for the main window: window() hands back the member widget, which the cases resize,
// show and activate as the window beneath the popover. The other two calls do nothing.
class FakeWindow : public MainWindowLink
{
public:
    QWidget* window() override { return &widget; }
    void showAndActivate() override {}
    void stopAllAndClose() override {}
    QWidget widget;
};

// The paths are never created, so any flow that reads these files finds them missing; the fourth
// test relies on this for Reupload.
TransFileStateList twoFiles()
{
    TransFileStateList files;
    files.append(TransFileState("1", "/data/a.txt", "a.txt", 1000, 0, 1));
    files.append(TransFileState("2", "/data/b.jpg", "b.jpg", 2345, 0, 1));
    return files;
}

class ShareViewTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetTest::WidgetCase::SetUp();
        // The history of an earlier case in this process is not this case's.
        ParceloraTest::TestEnvironment::resetUserFolders();
        GlobalConfig::instance()->init();
        // A history of the case's own: links of earlier cases are not listed.
        HistoryDatabase::instance()->init(
            QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("share")) +
            "/history.DB");
        window.widget.resize(900, 700);
        MainWindowLink::install(&window);
        // Every dim or undim is appended to dims, so showing the popover adds true and hiding it
        // adds false.
        ShareView::setDimmer([this](bool dimmed) { dims.append(dimmed); });
    }

    void TearDown() override
    {
        // The popover goes before its dimmer and window link are removed. The posted deferred
        // deletions are then flushed so widgets it scheduled for deletion are gone before the
        // state provider, DAO and database are deleted.
        ShareView::deleteInstance();
        ShareView::setDimmer(nullptr);
        MainWindowLink::install(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SlaveStateProvider::deleteInstance();
        HistoryDao::deleteInstance();
        HistoryDatabase::deleteInstance();
        GlobalConfig::deleteInstance();
        // Some cases raise the divisor to 10, so it goes back to 1 for the next case.
        AppDelays::setDivisor(1);
        WidgetTest::WidgetCase::TearDown();
    }

    // A share link made at the time, valid for the seconds given.
    int addLink(const QDateTime& time, qint64 validSecs, int result = 0,
                const QString& peer = QString())
    {
        // m_keys starts at 0 in each case, so the keys run 100001, 100002 and so on, and each
        // entry gets a distinct link URL.
        const QString key = QString::number(100000 + ++m_keys);
        // The first argument 1 marks a link entry, unlike the 0 of the key send in the first test,
        // which the popover does not list. The expiry is counted from now, so a negative validSecs
        // gives a link that has already expired. A nonzero result is shown as "Fail".
        HistoryInfo info(1, result, twoFiles(), time,
                         Send24Info(key, "https://share.test/s/" + key,
                                    QDateTime::currentDateTime().addSecs(validSecs), false));
        // Entries of one peer get distinct seconds; of several, they may share one.
        info.setPeerDev(peer);
        // The returned id is what shownIds() and historyId() report, and the cases compare against
        // it.
        return HistoryDao::instance()->writeHistory(info);
    }

    // The entries of the popover's list, top to bottom.
    static QList<LoadHistoryItem*> entries()
    {
        // Only history entries are kept. A running upload's card sits in the same list but is no
        // LoadHistoryItem.
        QList<LoadHistoryItem*> rows;
        for (CustomItem* row : ShareView::instance()->list()->customItems()) {
            if (auto* entry = qobject_cast<LoadHistoryItem*>(row))
                rows.append(entry);
        }
        return rows;
    }

    QList<int> shownIds()
    {
        QList<int> ids;
        for (const LoadHistoryItem* entry : entries())
            ids.append(entry->historyId());
        return ids;
    }

    static Send24LinkURL* linkOf(LoadHistoryItem* entry)
    {
        // Null whenever the middle bar holds something other than a link, as it does for a failed
        // upload.
        return qobject_cast<Send24LinkURL*>(entry->core()->middleBar()->contentWidget());
    }

    FakeWindow window;
    QList<bool> dims;
    WidgetTest::ScopedMessages messages;

private:
    int m_keys = 0;
};

TEST_F(ShareViewTest, ShowsTheNewestLinksAndPagesOlderOnesInByScrollAndKeys)
{
    // Distinct peers let several entries share one second. The seven times, from 300 down to 100
    // seconds before the base, put three entries at -150, so a page of four takes the three newest
    // plus one of those three.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    QList<int> all;
    // Seven links of several devices, three of them in one second that the
    // first page cuts, and a send by key, which is no link.
    for (int secondsBack : {300, 150, 150, 150, 102, 101, 100})
        all.append(
            addLink(base.addSecs(-secondsBack), 7200, 0, QString("peer-%1").arg(all.size())));
    // Written with type 0, so it must never appear; the final count of seven and the id comparison
    // prove it stays out.
    HistoryDao::instance()->writeHistory(
        HistoryInfo(0, 0, twoFiles(), base, Send24Info("424242", "", base.addSecs(600), false)));

    ShareView* view = ShareView::instance();
    view->show();
    // The four newest, oldest on top.
    ASSERT_EQ(shownIds().size(), 4);
    const QList<LoadHistoryItem*> page = entries();
    for (int i = 1; i < page.size(); ++i)
        EXPECT_LE(page.at(i - 1)->time(), page.at(i)->time());
    // all.last() is the entry at -100 seconds, the newest, and it sits at the bottom.
    EXPECT_EQ(page.last()->historyId(), all.last());

    // Home goes to the top entry; at the top it brings in the next older one.
    view->moveHome();
    // The first Home only moves to the top entry and loads nothing.
    EXPECT_EQ(shownIds().size(), 4);
    view->moveHome();
    // Home again while already at the top pages in one older entry: 4 becomes 5, and moveUp at the
    // top makes 6.
    EXPECT_EQ(shownIds().size(), 5);
    view->moveUp();
    EXPECT_EQ(shownIds().size(), 6);
    // Scrolling to the top brings in one more each time.
    SlaveViewList* list = view->list();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->minimum());
    // Loading on scroll is asynchronous, so the test waits for the seventh entry.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return shownIds().size() == 7; }));
    list->asyncLoad();
    // Asking again with nothing older left adds nothing and repeats no row.
    EXPECT_EQ(shownIds().size(), 7);

    QList<int> shown = shownIds();
    std::sort(shown.begin(), shown.end());
    std::sort(all.begin(), all.end());
    // Sorted before comparing, because only the set of ids matters here and not the order.
    EXPECT_EQ(shown, all);
}

TEST_F(ShareViewTest, PopoverShowsUploadsAndLinksWithCopyAndExpiry)
{
    // Made 90000 seconds ago and expired 10 seconds ago. The failed link keeps a valid key for an
    // hour.
    const int expired = addLink(QDateTime::currentDateTime().addSecs(-90000), -10);
    const int failed = addLink(QDateTime::currentDateTime().addSecs(-120), 3600, 1);
    const int valid = addLink(QDateTime::currentDateTime().addSecs(-60), 86400 - 90);
    ShareView* view = ShareView::instance();
    SendTest::ScopedStarter starter;

    view->show();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->height(), 687);
    EXPECT_EQ(dims, QList<bool>({true}));
    ASSERT_EQ(shownIds(), QList<int>({expired, failed, valid}));
    LoadHistoryItem* old = entries().at(0);
    LoadHistoryItem* live = entries().at(2);
    EXPECT_EQ(old->core()->topBar()->send24Info()->expiryLabel()->text(), "Expired");
    // 86400 - 90 = 86310 seconds is 23 h 58 m 30 s. The seconds are dropped, and a second or two
    // of test time still leaves 58 m.
    EXPECT_EQ(live->core()->topBar()->send24Info()->expiryLabel()->text(), "Exp.23h 58m");
    ASSERT_NE(linkOf(old), nullptr);
    ASSERT_NE(linkOf(live), nullptr);
    EXPECT_TRUE(linkOf(old)->isExpired());
    EXPECT_FALSE(linkOf(live)->isExpired());

    QApplication::clipboard()->setText("before");
    linkOf(old)->clickClipBoard();
    // Copying an expired link leaves the clipboard untouched.
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    linkOf(live)->clickClipBoard();
    EXPECT_EQ(QApplication::clipboard()->text(),
              HistoryDao::instance()->historyById(valid).send24Info().url());

    // The unfinished, valid link: the popover's state button warns.
    view->stateButton()->stateUpdate();
    // The failed link, whose key is still valid, puts the state button into Unfinished.
    EXPECT_EQ(view->stateButton()->state(), ShareState::Unfinished);

    TransTaskItem* upload = view->addTransTask(twoFiles());
    ASSERT_NE(upload, nullptr);
    EXPECT_TRUE(view->isTransferring());
    EXPECT_EQ(view->stateButton()->state(), ShareState::Uploading);
    // A second state button built apart from the popover; after stateUpdate it reports the same
    // Uploading state.
    ShareState homeButton(false, nullptr);
    homeButton.stateUpdate();
    EXPECT_EQ(homeButton.state(), ShareState::Uploading);

    // A finished link joins by its time, above the running upload.
    const int finished = addLink(QDateTime::currentDateTime().addSecs(-30), 86400);
    // Added to an already open popover, the newer entry lands after valid by its time, while the
    // upload's card stays last in the list.
    view->addHistoryItem(finished);
    EXPECT_EQ(shownIds(), QList<int>({expired, failed, valid, finished}));
    EXPECT_EQ(view->list()->customItem(view->list()->count() - 1), upload);
    snapshot(*view, "shared-links");

    // Delete all: the links go, in the database too; the upload stays.
    messages.recorder().answers << MessageRecorder::Yes;
    view->deleteButton()->click();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.at(0).text,
              "Are You Sure You Want To Delete All History?");
    EXPECT_TRUE(shownIds().isEmpty());
    // A page of up to 10 links ending a day from now finds nothing, so the entries were removed
    // from the database and not only from the list.
    EXPECT_TRUE(HistoryDao::instance()
                    ->shareLinkPage(QDateTime::currentDateTime().addDays(1), 10)
                    .isEmpty());
    EXPECT_TRUE(view->isTransferring());
    EXPECT_EQ(homeButton.state(), ShareState::Uploading);

    // Closing never closes it; Escape hides it and lifts the dim.
    view->close();
    // close() is ignored, and only Escape hides the popover.
    EXPECT_TRUE(view->isVisible());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(dims.last(), false);
}

TEST_F(ShareViewTest, AWorkingLinkOffersSharingAndAFailedOneItsOutcomeAndReupload)
{
    // The program's delays run with a divisor of 10, which TearDown restores.
    AppDelays::setDivisor(10);
    const int expired = addLink(QDateTime::currentDateTime().addSecs(-90000), -10);
    const int failed = addLink(QDateTime::currentDateTime().addSecs(-120), 3600, 1);
    const int valid = addLink(QDateTime::currentDateTime().addSecs(-60), 7200);
    ShareView* view = ShareView::instance();
    view->show();
    ASSERT_EQ(shownIds(), QList<int>({expired, failed, valid}));
    LoadHistoryItem* old = entries().at(0);
    LoadHistoryItem* bad = entries().at(1);
    LoadHistoryItem* live = entries().at(2);

    // A link that got through: its validity instead of an outcome, and the
    // share button until it expires.
    for (LoadHistoryItem* link : {old, live}) {
        TopBarHistory* top = link->core()->topBar();
        EXPECT_EQ(top->stateLabel(), nullptr);
        ASSERT_NE(top->send24Info(), nullptr);
        EXPECT_FALSE(top->closeButton()->isHidden());
        EXPECT_EQ(link->core()->bottomBar()->resumeBar(), nullptr);
    }
    EXPECT_TRUE(old->core()->topBar()->send24Info()->shareButton()->isHidden());
    EXPECT_FALSE(live->core()->topBar()->send24Info()->shareButton()->isHidden());
    // The card spans the list above its time.
    EXPECT_EQ(live->core()->geometry().left(), 14);
    EXPECT_GT(live->core()->width(), live->width() / 2);

    // A link whose upload failed: its outcome, no link to copy, and Reupload.
    ASSERT_NE(bad->core()->topBar()->stateLabel(), nullptr);
    EXPECT_EQ(bad->core()->topBar()->stateLabel()->text(), "Fail");
    EXPECT_EQ(bad->core()->topBar()->send24Info(), nullptr);
    EXPECT_EQ(linkOf(bad), nullptr);
    ResumeBar* reupload = bad->core()->bottomBar()->resumeBar();
    ASSERT_NE(reupload, nullptr);
    EXPECT_EQ(reupload->button()->accessibleName(), "Reupload");
    EXPECT_FALSE(reupload->button()->isHidden());

    // The share button slides the social panel in over the card, with the link.
    CustomButton* share = live->core()->topBar()->send24Info()->shareButton();
    // The pointer is moved onto the button first, as a real click needs.
    QCursor::setPos(share->mapToGlobal(share->rect().center()));
    QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
    ASSERT_NE(live->shareSelect(), nullptr);
    // The same end geometry the slide test checks on its own: 14 + 293 ends at x 307 inside a
    // 330-wide host.
    EXPECT_EQ(live->shareSelect()->geometry(), QRect(14, 8, 293, 148));
    EXPECT_EQ(live->shareSelect()->link(),
              HistoryDao::instance()->historyById(valid).send24Info().url());
    snapshot(*view, "shared-links-states");
}

TEST_F(ShareViewTest, TheTrashAsksInFrontOfThePopoverWhichStaysOverTheDimmedWindow)
{
    const int link = addLink(QDateTime::currentDateTime().addSecs(-60), 7200);
    // The real modal question, as the user meets it.
    MessagePresenter::install(nullptr);
    window.widget.show();
    ShareView* view = ShareView::instance();
    view->show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(view));
    struct Seen
    {
        QString text;
        QWidget* parent;
        bool popoverShown;
    };
    QList<Seen> seen;
    // The click blocks inside the modal loop, so the timer polls every 10 ms for the visible
    // question, records its text, its parent and whether the popover is still shown, and presses
    // No.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* question = qobject_cast<CustomPopUpWidget*>(QApplication::activeModalWidget());
        if (!question || !question->isVisible())
            return;
        seen.append({question->text(), question->parentWidget(), view->isVisible()});
        question->noPushed();
    });
    answer.start(10);
    CustomButton* trash = view->deleteButton();
    QCursor::setPos(trash->mapToGlobal(trash->rect().center()));
    QTest::mouseClick(trash, Qt::LeftButton, {}, trash->rect().center());
    answer.stop();

    // The first click asks, over the popover, not over the window below it.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0).text, "Are You Sure You Want To Delete All History?");
    // The question's parent is the popover, not the window below it.
    EXPECT_EQ(seen.at(0).parent, view);
    EXPECT_TRUE(seen.at(0).popoverShown);
    // Answered, the popover is in front again over the still dimmed window.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return QApplication::activeWindow() == view; }));
    EXPECT_TRUE(view->isVisible());
    // The last dim is still true, so answering never hid the popover.
    EXPECT_EQ(dims.last(), true);
    EXPECT_EQ(shownIds(), QList<int>({link}));
}

TEST_F(ShareViewTest, ACardsMessageBringsThePopoverBackInFront)
{
    addLink(QDateTime::currentDateTime().addSecs(-120), 7200);
    // Failed, and its files are gone: Reupload says it cannot.
    addLink(QDateTime::currentDateTime().addSecs(-60), 7200, 1);
    window.widget.show();
    ShareView* view = ShareView::instance();
    view->show();
    TransTaskItem* upload = view->addTransTask(twoFiles());
    ASSERT_NE(upload, nullptr);
    ASSERT_EQ(entries().size(), 2);
    // Each case raises exactly one question: deleting the first entry, reuploading the failed
    // second entry, and stopping the running upload.
    const struct
    {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"delete", [] { entries().at(0)->core()->topBar()->removePushed(); }},
        {"reupload", [] { entries().at(1)->core()->bottomBar()->resumeBar()->resumePushed(); }},
        {"pause", [upload] { upload->confirmStop(); }},
    };
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(view));
        // The pointer rests on the popover while something else takes the focus.
        QCursor::setPos(view->mapToGlobal(QPoint(200, 300)));
        window.widget.activateWindow();
        ASSERT_TRUE(ParceloraTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &window.widget; }));
        ASSERT_TRUE(view->isVisible());

        // Answering No keeps the entries and the upload, so the loop ends with two entries and a
        // running transfer.
        messages.recorder().answers << MessageRecorder::No;
        c.ask();
        ASSERT_EQ(messages.recorder().messages.size(), ++asked);
        EXPECT_TRUE(ParceloraTest::qWaitFor([&] { return QApplication::activeWindow() == view; }));
    }
    EXPECT_EQ(entries().size(), 2);
    EXPECT_TRUE(view->isTransferring());
}

TEST_F(ShareViewTest, AClickOnTheWindowClosesThePopoverAfterASocialButtonTookTheFocus)
{
    AppDelays::setDivisor(10);
    const int link = addLink(QDateTime::currentDateTime().addSecs(-60), 7200);
    window.widget.show();
    ShareView* view = ShareView::instance();
    const struct
    {
        const char* name;
        // The browser takes the activation while the pointer still rests
        // on the social button; else it opens behind the program.
        bool browserInFront;
    } cases[] = {{"browser behind", false}, {"browser in front", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->show();
        ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return QApplication::activeWindow() == view; }));
        ASSERT_EQ(shownIds(), QList<int>({link}));
        LoadHistoryItem* entry = entries().at(0);
        // The panel slides in and brings the popover back in front.
        const int shows = dims.size();
        WidgetTest::click(entry->core()->topBar()->send24Info()->shareButton());
        ASSERT_NE(entry->shareSelect(), nullptr);
        ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return dims.size() > shows; }));
        ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return QApplication::activeWindow() == view; }));

        // The launcher records the opened URL instead of starting a browser.
        WidgetTest::ScopedLauncher launcher;
        CustomButton* facebook = entry->shareSelect()->facebookButton();
        WidgetTest::click(facebook);
        ASSERT_EQ(launcher.opened().size(), 1);
        ASSERT_TRUE(facebook->hasFocus());
        QWidget browser;
        if (c.browserInFront) {
            browser.setGeometry(view->geometry().translated(400, 0));
            browser.show();
            browser.activateWindow();
            ASSERT_TRUE(
                ParceloraTest::qWaitFor([&] { return QApplication::activeWindow() == &browser; }));
            EXPECT_TRUE(view->isVisible());
        }

        // Back in the program, a click on the dimmed window beside the popover.
        const QPoint spot(window.widget.width() - 50, window.widget.height() - 50);
        ASSERT_FALSE(view->geometry().contains(window.widget.mapToGlobal(spot)));
        QCursor::setPos(window.widget.mapToGlobal(spot));
        QTest::mouseClick(&window.widget, Qt::LeftButton, {}, spot);
        // What the window manager does on that click.
        window.widget.activateWindow();
        ASSERT_TRUE(ParceloraTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &window.widget; }));
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(dims.last(), false);
    }
}

TEST_F(ShareViewTest, SocialSharePagesGetTheLinkAsOneEncodedValue)
{
    // The link holds a query, an ampersand, a space, a plus sign and a fragment, any of which
    // would break the sharing URL if inserted unencoded.
    const QString link = "https://share.test/s/123456?a=1&b=two words+#frag";
    const struct
    {
        const char* name;
        CustomButton* (ShareLinkSelect::*button)() const;
        const char* page;
        const char* key;
    } cases[] = {
        {"facebook", &ShareLinkSelect::facebookButton, "https://www.facebook.com/sharer/sharer.php",
         "u"},
        {"twitter", &ShareLinkSelect::twitterButton, "https://twitter.com/intent/tweet", "url"},
        {"google", &ShareLinkSelect::googleButton, "https://plus.google.com/share", "url"},
    };
    QWidget host;
    host.resize(330, 170);
    ShareLinkSelect panel(&host);
    panel.setLink(link);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetTest::ScopedLauncher launcher;
        (panel.*c.button)()->click();
        ASSERT_EQ(launcher.opened().size(), 1);
        const QUrl url = launcher.opened().at(0);
        // With the query removed, what remains must be exactly the service's page.
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), QString::fromLatin1(c.page));
        // One query item whose value is the whole link.
        const QUrlQuery query(url);
        ASSERT_EQ(query.queryItems().size(), 1);
        // The single item's decoded value equals the whole link, so its ampersand, plus sign and
        // fragment were encoded into the value and split nothing.
        EXPECT_EQ(query.queryItemValue(c.key, QUrl::FullyDecoded), link);
        EXPECT_FALSE(url.hasFragment());
        EXPECT_FALSE(url.toEncoded().contains(' '));
    }
}

TEST_F(ShareViewTest, SharePanelSlidesInAndOutToItsEnds)
{
    AppDelays::setDivisor(10);
    QWidget host;
    host.resize(330, 170);
    host.show();
    ShareLinkSelect panel(&host);
    // Before sliding in, the panel is 0 by 0.
    EXPECT_EQ(panel.size(), QSize(0, 0));
    panel.slideIn();
    EXPECT_EQ(panel.geometry(), QRect(14, 8, 293, 148));
    snapshot(host, "share-panel");
    panel.closeButton()->click();
    // Closing collapses it to width 0 at x 307, the right edge of the open panel (14 + 293).
    EXPECT_EQ(panel.geometry(), QRect(307, 8, 0, 148));
}

TEST_F(ShareViewTest, TermsDialogAcceptsOnlyOnAcceptAndShowsPlainText)
{
    const QString terms = "<b>Terms</b> <a href=\"https://evil.test\">click</a>";
    {
        LinkSharingTermsDialog dialog(nullptr, terms);
        snapshot(dialog, "terms");
        EXPECT_EQ(dialog.windowTitle(), "Quorvel Link Sharing Terms");
        // Plain text keeps the markup and the anchor as literal characters, and no link can be
        // opened from the label.
        EXPECT_EQ(dialog.termsLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.termsLabel()->text(), terms);
        EXPECT_FALSE(dialog.termsLabel()->openExternalLinks());
        // The zero timer fires once exec's event loop runs, so the click lands on the open dialog.
        QTimer::singleShot(0, dialog.acceptButton(), SLOT(click()));
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    }
    {
        LinkSharingTermsDialog dialog(nullptr, terms);
        QTimer::singleShot(0, &dialog, SLOT(close()));
        // Closing the window counts as a rejection.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
}

TEST_F(ShareViewTest, ProgressDialogStopsOnlyOnYesAndHandsOverOnceTheUploadBegins)
{
    SendTest::ScopedStarter starter;
    {
        // Escape asks; No keeps the upload and the dialog.
        QPointer<ShareLoadingWidget> dialog = new ShareLoadingWidget(twoFiles(), nullptr);
        // Constructing the dialog already starts the upload once, in mode 1.
        ASSERT_EQ(starter.starter().calls.size(), 1);
        EXPECT_EQ(starter.starter().calls.at(0).mode, 1);
        dialog->showAt(QPoint(40, 50));
        // showAt places the dialog's top-left corner at the given point, with a size of 300 by
        // 268.
        EXPECT_EQ(dialog->geometry(), QRect(40, 50, 300, 268));
        messages.recorder().answers << MessageRecorder::No;
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(starter.starter().senders.at(0)->cancels, 0);

        // Yes cancels the upload by force and closes without the popover.
        messages.recorder().answers << MessageRecorder::Yes;
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer turns null once the deferred deletion is flushed, which shows the dialog
        // deleted itself.
        EXPECT_FALSE(dialog);
        EXPECT_EQ(starter.starter().senders.at(0)->cancels, 1);
        EXPECT_TRUE(starter.starter().senders.at(0)->lastForce);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ShareView::exists() && ShareView::instance()->isVisible());
        EXPECT_EQ(messages.recorder().messages.size(), 2);
    }
    {
        // The upload begins: the dialog closes and the popover opens.
        QPointer<ShareLoadingWidget> dialog = new ShareLoadingWidget(twoFiles(), nullptr);
        dialog->show();
        // Each dialog gets its own sender in start order, so the second block uses index 1.
        emit starter.starter().senders.at(1)->beginTrans();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        ASSERT_TRUE(ParceloraTest::qWaitFor(
            [] { return ShareView::exists() && ShareView::instance()->isVisible(); }));
        EXPECT_EQ(messages.recorder().messages.size(), 2);
    }
    {
        // An upload that fails before it begins: its text, once.
        QPointer<ShareLoadingWidget> dialog = new ShareLoadingWidget(twoFiles(), nullptr);
        dialog->show();
        emit starter.starter().senders.at(2)->error("Network Error");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        ASSERT_EQ(messages.recorder().messages.size(), 3);
        EXPECT_EQ(messages.recorder().messages.last().text, "Network Error");
    }
    {
        QPointer<ShareLoadingWidget> dialog = new ShareLoadingWidget(twoFiles(), nullptr);
        dialog->show();
        // Ending before any begin or error is reported with the generic text, which makes a fourth
        // message.
        emit starter.starter().senders.at(3)->endTrans();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        ASSERT_EQ(messages.recorder().messages.size(), 4);
        EXPECT_EQ(messages.recorder().messages.last().text, "unknown Error");
    }
}

TEST_F(ShareViewTest, ExpiryTextsInBothCatalogues)
{
    const struct
    {
        const char* catalogue;
        const char* hours;
        const char* expired;
    } cases[] = {
        {":/resource/lang/lang_ko.qm",
         "\xeb\xa7\x8c\xeb\xa3\x8c 5\xec\x8b\x9c\xea\xb0\x84 7\xeb\xb6\x84",
         "\xeb\xa7\x8c\xeb\xa3\x8c\xeb\x90\xa8"},
        {":/resource/lang/lang_ja.qm",
         "\xe6\x9c\x9f\xe9\x99\x90 5\xe6\x99\x82\xe9\x96\x93 7\xe5\x88\x86",
         "\xe6\x9c\x9f\xe9\x99\x90\xe5\x88\x87\xe3\x82\x8c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogue);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(c.catalogue)));
        QCoreApplication::installTranslator(&translator);
        // 5 * 3600 + 7 * 60 + 30 is 18450 seconds. The trailing 30 seconds are dropped, leaving
        // hours and minutes, and 0 gives the expired text.
        const QString hours = TopBarSend24Info::expiryText(5 * 3600 + 7 * 60 + 30);
        const QString expired = TopBarSend24Info::expiryText(0);
        // The translator is removed right after the two calls, so the English checks after the
        // loop see no translation.
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(hours, QString::fromUtf8(c.hours));
        EXPECT_EQ(expired, QString::fromUtf8(c.expired));
    }
    EXPECT_EQ(TopBarSend24Info::expiryText(5 * 3600 + 7 * 60 + 30), "Exp.5h 7m");
    // A link's header never counts in days.
    EXPECT_EQ(TopBarSend24Info::expiryText(25 * 3600), "Exp.25h 0m");
    // A negative remainder reads the same as 0.
    EXPECT_EQ(TopBarSend24Info::expiryText(-5), "Expired");
}

} // namespace
