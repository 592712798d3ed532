// The notification card of a room, the desktop toasts and the receive folder
// check, under the offscreen platform with a real database file.
#include "AppDelays.h"
#include "BottomBarNotification.h"
#include "CommentBar.h"
#include "CustomButton.h"
#include "CustomLabel.h"
#include "CustomList.h"
#include "CustomMultiLineLabel.h"
#include "CustomPairNumLabel.h"
#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "MyDevListManager.h"
#include "NotificationCoreItem.h"
#include "NotificationDao.h"
#include "NotificationItem.h"
#include "QtWaits.h"
#include "RecvFolderChecker.h"
#include "TestEnvironment.h"
#include "TimeBar.h"
#include "Toast.h"
#include "ToastManager.h"
#include "TopBarNotification.h"
#include "TotalFileInfo.h"
#include "WidgetTestSupport.h"
#include "WritablePathChecker.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>

#include <optional>

namespace {

using ParceloraTest::TestEnvironment;
using WidgetTest::MessageRecorder;

// Milliseconds for the waits on asynchronous steps: one minute.
constexpr int Deadline = 60000;

// A key of 2 files and 3345 bytes that expires secondsLeft after now; a negative value gives a key
// already expired. 3345 / 1024 = 3.27, which is the "3.27 KB" the cards and toasts show.
RecptKeyInfo keyInfo(const QString& key, const QString& peer, qint64 secondsLeft,
                     const QString& comment = "for you", const QString& profile = "Ann")
{
    const QDateTime now = QDateTime::currentDateTime();
    return RecptKeyInfo(key, profile, peer, now, now.addSecs(secondsLeft), 2, 3345, comment, {});
}

// What a rich-text label reads as.
QString plain(const CustomPairNumLabel* label)
{
    // The label holds rich text; parsing it into a document and reading the plain text makes the
    // checks ignore its markup.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

void runDeferredDeletes()
{
    // Rows, toasts and cards go through deleteLater; this runs those deletions so counts and
    // QPointers can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using WidgetTest::click;

// Saves a picture of the widget where PARCELORA_SNAPSHOT_DIR points, to look at.
void snapshot(QWidget& widget, const QString& name)
{
    // Nothing is saved unless the variable names a folder.
    const QString folder = qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + "/" + name + ".png");
}

// Each case gets a fresh temp receive folder set as the receive path, popups on, and a cleared
// notification table. The receive starter is replaced by a recorder of the started keys and the
// last bar. The cases then drive the bar's transfer steps by hand.
class NotifyViewsTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetTest::WidgetCase::SetUp();
        GlobalConfig::instance()->init();
        inbox = QString::fromStdString(TestEnvironment::makeTempDir("inbox"));
        GlobalConfig::instance()->setRecvPath(inbox);
        GlobalConfig::instance()->setNotiPopup(true);
        HistoryDatabase::instance()->init();
        // The cases of one run share the database file.
        NotificationDao::instance()->removeAll();
        // Instead of a transfer, a press only records the key and the bar the starter was handed.
        BottomBarNotification::setReceiveStarter(
            [this](const NotificationInfo& record, QObject* bar) {
                started.append(record.key());
                lastBar = bar;
            });
    }

    void TearDown() override
    {
        BottomBarNotification::setReceiveStarter(nullptr);
        // A folder chooser set by a case would otherwise stay for the next one.
        RecvFolderChecker::setFolderChooser(nullptr);
        ToastManager::deleteInstance();
        RecvFolderChecker::deleteInstance();
        MyDevListManager::deleteInstance();
        NotificationDao::deleteInstance();
        HistoryDatabase::deleteInstance();
        WritablePathChecker::deleteInstance();
        GlobalConfig::deleteInstance();
        // One case divides the app's delays by 100; the divisor is reset to 1 for the cases after
        // it.
        AppDelays::setDivisor(1);
        WidgetTest::WidgetCase::TearDown();
    }

    // A stored notification and its card in the list.
    NotificationItem* addCard(const RecptKeyInfo& info)
    {
        // The notification is stored with its sent time as its arrival time, and the card is made
        // from the stored record so it carries the assigned id.
        const int id =
            NotificationDao::instance()->addNotification(NotificationInfo(info, info.sentTime()));
        EXPECT_NE(id, -1);
        const NotificationInfo record = NotificationDao::instance()->byId(id);
        auto* item = new NotificationItem(record, &list);
        list.appendItem(item);
        list.resize(640, 480);
        list.show();
        return item;
    }

    QString inbox;
    CustomList list{nullptr};
    QStringList started;
    QPointer<QObject> lastBar;
};

TEST_F(NotifyViewsTest, ExpiryTextsByRemainingTime)
{
    // Under a day the text gives whole hours and minutes, cut down: 3599 s is 0h 59m. From a day
    // on it gives days, where one and a half days (129600 s) is still 1 and one second more is 2.
    // Zero or less is Expired.
    const struct
    {
        int seconds;
        const char* text;
    } cases[] = {{0, "Expired"},
                 {-5, "Expired"},
                 {59, "Exp.0h 0m"},
                 {3599, "Exp.0h 59m"},
                 {3600, "Exp.1h 0m"},
                 {86399, "Exp.23h 59m"},
                 {86400, "Exp.1Days"},
                 {86400 + 43200, "Exp.1Days"},
                 {86400 + 43201, "Exp.2Days"},
                 {2 * 86400, "Exp.2Days"}};
    for (const auto& c : cases)
        EXPECT_EQ(BottomBarNotification::expiryText(c.seconds), c.text) << c.seconds;
}

TEST_F(NotifyViewsTest, CardShowsThePeersTextAsPlainText)
{
    NotificationItem* item = addCard(keyInfo("111111", "peer-pc", 7200, "<b>bold</b> & <i>x</i>"));
    list.resize(640, 200);
    list.show();
    auto* comment = item->findChild<CommentBar*>();
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->text(), "<b>bold</b> & <i>x</i>");
    auto* files = item->findChild<TotalFileInfo*>();
    ASSERT_NE(files, nullptr);
    // The totals come from keyInfo: 2 files, and 3345 bytes shown as 3.27 KB.
    EXPECT_EQ(plain(files->countLabel()), "2 Files");
    EXPECT_EQ(plain(files->sizeLabel()), "3.27 KB");
    EXPECT_EQ(item->core()->topBar()->title(), "Incoming Files");
    // The key had 7200 s when made; a little time has passed by the check, so the cut-down text is
    // 1h 59m, not 2h 0m.
    EXPECT_EQ(item->core()->bottomBar()->expiryLabelText(), "Exp.1h 59m");
    EXPECT_TRUE(item->core()->bottomBar()->isReceiveShown());

    const QImage picture = item->core()->grab().toImage();
    snapshot(list, "notification_card");
    // White card, grey frame.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 40).name(), "#ffffff");
    // The pixel at the card's left edge, halfway down, is the frame.
    EXPECT_EQ(picture.pixelColor(0, picture.height() / 2), QColor(222, 222, 222));
}

TEST_F(NotifyViewsTest, ACardIsBuiltFromTheCommentTimeAndTotalsOfOtherCards)
{
    // However long the comment, it scrolls inside its box: the cards of a
    // longer and a much longer one are equally high.
    list.resize(640, 700);
    const QString sentence = "Photos from the trip, the rest follow tomorrow. ";
    NotificationItem* longer = addCard(keyInfo("121212", "peer-pc", 7200, sentence.repeated(8)));
    NotificationItem* longest = addCard(keyInfo("131313", "peer-pc", 7200, sentence.repeated(80)));
    NotificationItem* shortOne = addCard(keyInfo("141414", "peer-pc", 7200, "hi"));
    // The list is sized again after the cards were added, and the event loop runs, so the layout
    // settles before the heights are read.
    list.resize(640, 700);
    QCoreApplication::processEvents();
    snapshot(list, "notification_cards");
    EXPECT_EQ(longest->core()->height(), longer->core()->height());
    EXPECT_LT(shortOne->core()->height(), longer->core()->height());

    for (NotificationItem* item : {longer, longest, shortOne}) {
        auto* comment = item->findChild<CommentBar*>();
        ASSERT_NE(comment, nullptr);
        // Neither the comment nor the totals spill over each other or out
        // of the card.
        auto* files = item->findChild<TotalFileInfo*>();
        ASSERT_NE(files, nullptr);
        const QRect commentRect(comment->mapTo(item->core(), QPoint()), comment->size());
        const QRect filesRect(files->mapTo(item->core(), QPoint()), files->size());
        EXPECT_FALSE(commentRect.intersects(filesRect));
        EXPECT_TRUE(item->core()->rect().contains(commentRect));
        // The time keeps the width every card's time has.
        auto* time = item->findChild<TimeBar*>();
        ASSERT_NE(time, nullptr);
        // The width is compared with a time bar built fresh for now.
        EXPECT_EQ(time->width(), TimeBar(QDateTime::currentDateTime(), nullptr).width());
    }
    // Only the longest comment is checked for a text edit, the box its text scrolls in.
    EXPECT_NE(longest->findChild<CommentBar*>()->textEdit(), nullptr);
}

TEST_F(NotifyViewsTest, ReceiveStartsOnceThenTheTransferRemovesRowRecordAndToast)
{
    NotificationItem* item = addCard(keyInfo("222222", "peer-pc", 7200));
    ToastManager::instance()->addToast(NotificationDao::instance()->byId(item->id()));
    ASSERT_EQ(ToastManager::instance()->toasts().size(), 1);
    BottomBarNotification* bar = item->core()->bottomBar();

    // The press hands the key to the recording starter and puts the card into its loading state,
    // with the close button hidden.
    click(bar->findChild<CustomButton*>("notificationReceive"));
    EXPECT_EQ(started, QStringList{"222222"});
    EXPECT_TRUE(item->core()->isLoading());
    EXPECT_EQ(item->core()->topBar()->title(), "Loading...");
    EXPECT_FALSE(item->core()->topBar()->isCloseShown());
    // A second press while receiving starts nothing.
    bar->receivePushed();
    EXPECT_EQ(started.size(), 1);

    // The starter was handed this bar. Calling its beginTrans and endTrans slots by name takes the
    // place of the transfer's signals.
    ASSERT_EQ(lastBar, bar);
    QMetaObject::invokeMethod(bar, "beginTrans");
    QMetaObject::invokeMethod(bar, "endTrans");
    // The transfer's end removes the stored record and the toast at once; the row goes through
    // deleteLater, so the deferred deletes run before the list is counted.
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    EXPECT_TRUE(ToastManager::instance()->toasts().isEmpty());
    runDeferredDeletes();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(NotifyViewsTest, AFailedReceiveLeavesTheCardReadyAgain)
{
    WidgetTest::ScopedMessages messages;
    NotificationItem* item = addCard(keyInfo("333333", "peer-pc", 7200));
    BottomBarNotification* bar = item->core()->bottomBar();
    bar->receivePushed();
    // An error during receiving shows its text as a message and takes the card out of loading,
    // with its record kept.
    bar->error("The key has expired.");
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, "The key has expired.");
    EXPECT_FALSE(bar->isReceiving());
    EXPECT_FALSE(item->core()->isLoading());
    EXPECT_TRUE(item->core()->topBar()->isCloseShown());
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
    bar->receivePushed();
    // The card is ready again, so a new press reaches the starter a second time.
    EXPECT_EQ(started.size(), 2);
}

TEST_F(NotifyViewsTest, CloseButtonAsksThenRemovesRowAndRecordButNotTheToast)
{
    WidgetTest::ScopedMessages messages;
    NotificationItem* item = addCard(keyInfo("444444", "peer-pc", 7200));
    ToastManager::instance()->addToast(NotificationDao::instance()->byId(item->id()));
    auto* close = item->findChild<CustomButton*>("notificationClose");

    // The confirmation is answered No first: the record stays. The second click, answered Yes,
    // removes it.
    messages.recorder().answers = {MessageRecorder::No};
    click(close);
    EXPECT_EQ(NotificationDao::instance()->count(), 1);

    messages.recorder().answers = {MessageRecorder::Yes};
    click(close);
    ASSERT_EQ(messages.recorder().messages.size(), 2);
    EXPECT_EQ(messages.recorder().messages.last().text,
              "Are You Sure You Want To Delete The Incoming File?");
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    // Closing the card leaves the desktop toast of the same key in place.
    EXPECT_EQ(ToastManager::instance()->toasts().size(), 1);
    runDeferredDeletes();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(NotifyViewsTest, OnlyTheAccountsOwnDevicesAreReceivedWithoutAClick)
{
    // The account's own device list, with one laptop.
    DevInfoMyList own;
    own.append(DevInfoMy("my-laptop", "Laptop", "Ann", "linux"));
    MyDevListManager::instance()->setList(own);

    addCard(keyInfo("555551", "my-laptop", 7200));
    // A stranger with the same profile name, and an expired key of our own.
    addCard(keyInfo("555552", "stranger-pc", 7200, "hi", "Ann"));
    NotificationItem* expired = addCard(keyInfo("555553", "my-laptop", -10));
    EXPECT_TRUE(started.isEmpty());
    // The automatic receive does not happen while the cards are added. It comes later, only for
    // the own device's unexpired key, and not for the stranger whose profile name matches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, Deadline));
    QCoreApplication::processEvents();
    EXPECT_EQ(started, QStringList{"555551"});
    // An expired key hides the receive button and shows Expired.
    EXPECT_FALSE(expired->core()->bottomBar()->isReceiveShown());
    EXPECT_EQ(expired->core()->bottomBar()->expiryLabelText(), "Expired");
}

TEST_F(NotifyViewsTest, NoReceiveFolderMeansNoReceive)
{
    WidgetTest::ScopedMessages messages;
    // The receive path names a folder that does not exist; the chooser counts how often it is
    // asked and answers with an empty path, as a cancel would.
    GlobalConfig::instance()->setRecvPath(inbox + "/gone");
    int asked = 0;
    RecvFolderChecker::setFolderChooser([&](QWidget*, const QString& caption, const QString&) {
        EXPECT_EQ(caption, "Open Directory");
        ++asked;
        return QString();
    });
    NotificationItem* item = addCard(keyInfo("666666", "peer-pc", 7200));
    item->core()->bottomBar()->receivePushed();
    // One ask, one message, and the receive never reaches the starter.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(item->core()->bottomBar()->isReceiving());
    EXPECT_FALSE(item->core()->isLoading());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text,
              "No Receiving Path Selected.\nPlease Select A Folder.");
}

TEST_F(NotifyViewsTest, FolderCheckerRefusesUnusableFoldersAndStoresAGoodOne)
{
    WidgetTest::ScopedMessages messages;
    QObject asker;
    // Runs the checker with asker as context and waits for its answer; if the answer never comes,
    // the check counts as false.
    const auto check = [&] {
        std::optional<bool> ready;
        RecvFolderChecker::instance()->check(&asker, [&](bool answer) { ready = answer; });
        EXPECT_TRUE(ParceloraTest::qWaitFor([&] { return ready.has_value(); }));
        return ready.value_or(false);
    };
    // An existing folder: nothing asked.
    EXPECT_TRUE(check());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    const QString missing = inbox + "/gone";
    GlobalConfig::instance()->setRecvPath(missing);
    // The first choice is a folder that does not exist, which is refused with a message. The
    // second is empty and ends the check with false. The stored path stays the missing one.
    QStringList answers{"/nonexistent/folder", ""};
    RecvFolderChecker::setFolderChooser(
        [&](QWidget*, const QString&, const QString&) { return answers.takeFirst(); });
    EXPECT_FALSE(check());
    ASSERT_EQ(messages.recorder().messages.size(), 2);
    EXPECT_EQ(messages.recorder().messages.last().text, "Folder Is Unavailable For Use");
    EXPECT_EQ(GlobalConfig::instance()->getRecvPath(), missing);

    const QString chosen = QString::fromStdString(TestEnvironment::makeTempDir("chosen"));
    // A folder that exists is taken and stored as the receive path.
    answers = QStringList{chosen};
    EXPECT_TRUE(check());
    EXPECT_EQ(GlobalConfig::instance()->getRecvPath(), chosen);
}

TEST_F(NotifyViewsTest, NoToastsWhileNotiPopupIsOff)
{
    // With popups off, addToast shows nothing; removeToast is then called for a key that has no
    // toast.
    GlobalConfig::instance()->setNotiPopup(false);
    ToastManager::instance()->addToast(NotificationInfo(keyInfo("1", "peer-pc", 60), {}));
    EXPECT_TRUE(ToastManager::instance()->toasts().isEmpty());
    ToastManager::instance()->removeToast("1");
}

TEST_F(NotifyViewsTest, AFourthToastTakesThePlaceOfTheOldestNewestOnTop)
{
    ToastManager* toasts = ToastManager::instance();
    for (const char* key : {"1", "2", "3"})
        toasts->addToast(NotificationInfo(keyInfo(key, "peer-pc", 60), {}));
    QList<QPointer<Toast>> before;
    for (Toast* toast : toasts->toasts())
        before.append(toast);
    // Screen places of the three toasts in list order, before the fourth comes.
    const QList<QPoint> places = {before.at(0)->pos(), before.at(1)->pos(), before.at(2)->pos()};

    // A fourth card takes the place of the oldest: the others move down one
    // step and the newest sits on top.
    toasts->addToast(NotificationInfo(keyInfo("4", "peer-pc", 60), {}));
    const QList<Toast*> shown = toasts->toasts();
    ASSERT_EQ(shown.size(), 3);
    // The oldest toast is deleted later; once the deferred deletes run, its QPointer is null.
    runDeferredDeletes();
    EXPECT_TRUE(before.at(0).isNull());
    // The list runs oldest first: index 0 is now key 2 and index 2 the new key 4. Each index keeps
    // the place it had before.
    EXPECT_EQ(shown.at(0)->key(), "2");
    EXPECT_EQ(shown.at(2)->key(), "4");
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown.at(i)->pos(), places.at(i)) << i;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown.at(i)->isVisible());
        EXPECT_TRUE(area.contains(shown.at(i)->geometry())) << i;
        if (i > 0) {
            // Each later toast sits higher than the one before it, so the newest is on top.
            EXPECT_LT(shown.at(i)->y(), shown.at(i - 1)->y());
        }
    }
    // The lowest toast sits 10 pixels above the bottom of the free area and 6 pixels in from its
    // right edge.
    EXPECT_EQ(shown.at(0)->geometry().bottom(), area.bottom() - 10);
    EXPECT_EQ(shown.at(0)->geometry().right(), area.right() - 6);
}

TEST_F(NotifyViewsTest, RemovalByKeyTakesTheOlderCardOfThatKey)
{
    ToastManager* toasts = ToastManager::instance();
    // Two toasts of the same key; removing by that key takes the older one ("first") and leaves
    // "again". An unknown key removes nothing.
    toasts->addToast(NotificationInfo(keyInfo("7", "peer-pc", 60, "first"), {}));
    toasts->addToast(NotificationInfo(keyInfo("7", "peer-pc", 60, "again"), {}));
    toasts->removeToast("7");
    ASSERT_EQ(toasts->toasts().size(), 1);
    EXPECT_EQ(toasts->toasts().first()->record().comment(), "again");
    toasts->removeToast("nothing");
    EXPECT_EQ(toasts->toasts().size(), 1);
}

TEST_F(NotifyViewsTest, ToastsCloseThemselvesOnTheirButtonAndOnAClickThatOpensTheRoom)
{
    ToastManager* toasts = ToastManager::instance();
    QStringList rooms;
    QObject::connect(toasts, &ToastManager::deviceRequested,
                     [&](const QString& devId) { rooms.append(devId); });

    // Markup in the profile name and the comment must show as typed, not as formatting.
    toasts->addToast(NotificationInfo(keyInfo("8", "peer-a", 60, "<b>hi</b>", "<i>Ann</i>"), {}));
    Toast* toast = toasts->toasts().first();
    EXPECT_EQ(toast->findChild<CustomLabel*>("toastName")->fullText(), "<i>Ann</i>");
    EXPECT_EQ(toast->findChild<CustomLabel*>("toastName")->textFormat(), Qt::PlainText);
    EXPECT_EQ(toast->findChild<CustomMultiLineLabel*>("toastComment")->text(), "<b>hi</b>");
    EXPECT_EQ(toast->findChild<QLabel*>("toastFiles")->text(), "2 Files | 3.27 KB");

    // A click on the body of the toast, away from its close button, asks for the peer's room and
    // closes the toast.
    QTest::mouseClick(toast, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_EQ(rooms, QStringList{"peer-a"});
    EXPECT_TRUE(toasts->toasts().isEmpty());

    toasts->addToast(NotificationInfo(keyInfo("9", "peer-b", 60), {}));
    // The close button closes the toast without asking for a room.
    click(toasts->toasts().first()->findChild<CustomButton*>("toastClose"));
    EXPECT_TRUE(toasts->toasts().isEmpty());
    EXPECT_EQ(rooms.size(), 1);

    // Left alone, a card goes by itself.
    AppDelays::setDivisor(100);
    toasts->addToast(NotificationInfo(keyInfo("10", "peer-c", 60), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->toasts().isEmpty(); }, Deadline));
    EXPECT_EQ(rooms.size(), 1);
}

// Where a child widget of a card lies on the card.
QRect placeOf(const QWidget* child, const QWidget* card)
{
    return QRect(child->mapTo(card, QPoint()), child->size());
}

TEST_F(NotifyViewsTest, ToastLinesFitTheCardInEveryLanguage)
{
    // A comment of two lines in each language, as a sender there writes it.
    const struct
    {
        const char* language;
        const char* comment;
    } cases[] = {
        {"", "Photos from the trip to the coast, the rest follow tomorrow"},
        {"ko", "\xed\x95\xb4\xec\x95\x88 \xec\x97\xac\xed\x96\x89 "
               "\xec\x82\xac\xec\xa7\x84\xec\x9d\xb4\xec\x97\x90\xec\x9a\x94. "
               "\xeb\x82\x98\xeb\xa8\xb8\xec\xa7\x80\xeb\x8a\x94 \xeb\x82\xb4\xec\x9d\xbc "
               "\xeb\xb3\xb4\xeb\x82\xbc\xea\xb2\x8c\xec\x9a\x94, "
               "\xea\xb3\xa0\xeb\xa7\x88\xec\x9b\x8c\xec\x9a\x94"},
        {"ja", "\xe6\xb5\xb7\xe8\xbe\xba\xe3\x81\xb8\xe3\x81\xae\xe6\x97\x85\xe8\xa1\x8c\xe3\x81"
               "\xae\xe5\x86\x99\xe7\x9c\x9f\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"
               "\xe6\xae\x8b\xe3\x82\x8a\xe3\x81\xaf\xe6\x98\x8e\xe6\x97\xa5\xe9\x80\x81\xe3\x82"
               "\x8a\xe3\x81\xbe\xe3\x81\x99"},
    };
    // An empty language means the built-in English texts; any other loads its translation from the
    // resources before the toasts are built.
    for (const auto& c : cases) {
        const char* language = c.language;
        const QString twoLines = QString::fromUtf8(c.comment);
        SCOPED_TRACE(language);
        QTranslator translator;
        if (*language) {
            ASSERT_TRUE(
                translator.load(QStringLiteral(":/resource/lang/lang_%1.qm").arg(language)));
            QCoreApplication::installTranslator(&translator);
        }
        ToastManager* toasts = ToastManager::instance();
        const QDateTime now = QDateTime::currentDateTime();
        // 20000000 bytes is 19.07 MB (20000000 / 1048576); the comment is one the case expects to
        // take two lines.
        toasts->addToast(NotificationInfo(
            RecptKeyInfo("21", "Ann", "peer-a", now, now.addSecs(60), 2, 20000000, twoLines, {}),
            {}));
        toasts->addToast(NotificationInfo(keyInfo("22", "peer-b", 60, "short", "Bo"), {}));
        // The translator goes once both toasts are built; the checks read the texts the toasts
        // were built with.
        QCoreApplication::removeTranslator(&translator);
        // The first toast is the older one, key 21, with the long comment.
        Toast* toast = toasts->toasts().first();
        auto* comment = toast->findChild<CustomMultiLineLabel*>("toastComment");
        auto* files = toast->findChild<QLabel*>("toastFiles");
        auto* name = toast->findChild<CustomLabel*>("toastName");
        auto* close = toast->findChild<CustomButton*>("toastClose");
        ASSERT_TRUE(comment && files && name && close);
        // The totals text is compared only in English, since each translation words it its own
        // way.
        if (!*language) {
            EXPECT_EQ(files->text(), "2 Files | 19.07 MB");
        }
        // The comment takes two lines, and no line is drawn over another or
        // beyond the card.
        EXPECT_EQ(comment->visibleLines().size(), 2);
        EXPECT_FALSE(placeOf(comment, toast).intersects(placeOf(files, toast)));
        EXPECT_FALSE(placeOf(name, toast).intersects(placeOf(comment, toast)));
        EXPECT_FALSE(placeOf(close, toast).intersects(placeOf(name, toast)));
        EXPECT_GE(comment->height(), 2 * comment->fontMetrics().lineSpacing());
        for (const QWidget* part : {static_cast<QWidget*>(comment), static_cast<QWidget*>(files),
                                    static_cast<QWidget*>(name), static_cast<QWidget*>(close)})
            EXPECT_TRUE(toast->rect().contains(placeOf(part, toast)))
                << part->objectName().toStdString();
        EXPECT_GE(files->width(), files->sizeHint().width());
        // The stack stays on the screen's free area, the cards apart.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QList<Toast*> shown = toasts->toasts();
        EXPECT_TRUE(area.contains(shown.at(0)->geometry()));
        EXPECT_TRUE(area.contains(shown.at(1)->geometry()));
        EXPECT_LT(shown.at(1)->geometry().bottom(), shown.at(0)->geometry().top());
        snapshot(*toast, QStringLiteral("toast_%1").arg(*language ? language : "en"));
        // Deleting the manager removes the toasts, so each language starts with an empty stack.
        ToastManager::deleteInstance();
    }
}

TEST_F(NotifyViewsTest, AToastShowsTheLineBreaksOfItsComment)
{
    // Three lines in two: the first break starts the second line, the
    // second one becomes a space in it.
    const struct
    {
        const char* comment;
        QStringList lines;
    } cases[] = {
        {"See you\nat the\nstation", {"See you", "at the station"}},
        {"See you\r\nat the\r\nstation", {"See you", "at the station"}},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n\xe3\x81\xa7\xe3\x81\x99\nThird",
         {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe3\x81\xa7\xe3\x81\x99 Third"}},
    };
    ToastManager* toasts = ToastManager::instance();
    // Keys 31, 32 and 33, one per case.
    int key = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        toasts->addToast(NotificationInfo(
            keyInfo(QString::number(++key), "peer-a", 60, QString::fromUtf8(c.comment)), {}));
        Toast* toast = toasts->toasts().last();
        auto* comment = toast->findChild<CustomMultiLineLabel*>("toastComment");
        ASSERT_NE(comment, nullptr);
        // The visible lines depend on the laid-out width, so they are read only once the toast is
        // on the screen.
        ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(toast));
        EXPECT_EQ(comment->visibleLines(), c.lines);
        // Each case removes its toast, so the next one is again alone.
        toasts->removeToast(toast->key());
    }
}

TEST_F(NotifyViewsTest, ToastStackPicture)
{
    ToastManager* toasts = ToastManager::instance();
    toasts->addToast(NotificationInfo(
        keyInfo("11", "peer-a", 60, "Photos from the trip, the rest follow tomorrow", "Ann"), {}));
    Toast* toast = toasts->toasts().first();
    const QImage picture = toast->grab().toImage();
    snapshot(*toast, "toast");
    toasts->addToast(NotificationInfo(keyInfo("12", "peer-b", 60, "<b>not bold</b>", "Bo"), {}));
    toasts->addToast(NotificationInfo(keyInfo("13", "peer-c", 60, "", "Cy"), {}));
    // The stack as it stands on the screen's lower right corner.
    QWidget desk;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    desk.resize(400, 380);
    // Composes the stack as it stands in a 400 by 380 area at the lower right of the free screen
    // area. Each toast is drawn at its offset from that corner on a grey background, and the
    // picture is saved only when the snapshot variable is set.
    QImage stack(desk.size(), QImage::Format_RGB32);
    stack.fill(QColor(90, 90, 90));
    QPainter painter(&stack);
    for (Toast* card : toasts->toasts())
        painter.drawPixmap(card->x() - (area.right() - 399), card->y() - (area.bottom() - 379),
                           card->grab());
    painter.end();
    if (!qEnvironmentVariableIsEmpty("PARCELORA_SNAPSHOT_DIR"))
        stack.save(qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR") + "/toast_stack.png");
    // These pixels come from the first toast's grab, taken before the others came: black at the
    // left edge 50 pixels down, white at (150, 5).
    EXPECT_EQ(picture.pixelColor(0, 50), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(150, 5), QColor(Qt::white));
}

} // namespace
