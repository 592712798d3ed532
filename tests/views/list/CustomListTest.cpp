/*
 * Exercises a list widget that hosts one custom row widget per item, and the send dialog's file
 * list built on it. Rows are placed by append, prepend or a clamped index, and the list is shown
 * for display only. A row asks its own list to drop it through sendSigRemove, and the list handles
 * that in recvSigRemove. The list then hides the row and deletes it later, and emits removed. The
 * Row subclass carries a name so that names() can read the order back. runDeferredDeletes lets a
 * test choose the moment removed widgets are actually destroyed. The send-file cases add a summary
 * and a unit that the list keeps in step.
 */
#include "CustomList.h"
#include "CustomItem.h"
#include "CustomLabel.h"
#include "CustomScrollBar.h"
#include "SendFileItem.h"
#include "SendFileList.h"
#include "SendFileSummary.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QFileInfo>
#include <QListWidgetItem>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// A row that knows its name and can grow.
class Row : public CustomItem
{
public:
    // The fixed height becomes the item's size hint when the row is added, so every default row
    // reads back as 30 pixels.
    Row(const QString& name, QWidget* list, int height = 30) : CustomItem(list), name(name)
    {
        setFixedHeight(height);
        setMinimumWidth(100);
    }
    // The only thing names() reads back to compare row order.
    QString name;
};

// A null customItem means the item holds no CustomItem, and it is shown as "-". The static_cast
// assumes every custom row in these tests is a Row.
QStringList names(const CustomList& list)
{
    QStringList result;
    for (CustomItem* item : list.customItems())
        result << (item ? static_cast<Row*>(item)->name : QStringLiteral("-"));
    return result;
}

// Sends only the posted DeferredDelete events, so widgets queued with deleteLater are destroyed
// without running any other queued work.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

using CustomListTest = WidgetTest::WidgetCase;

// Worked order: b gives [b], prepend a gives [a,b], append d gives [a,b,d]. Inserting c at 2 gives
// [a,b,c,d], and e at count() lands at the end. Index 99 is clamped to the end, and -3 is clamped
// to the front.
TEST_F(CustomListTest, TheThreeWaysToAddPlaceRowsWhereAsked)
{
    CustomList list(nullptr);
    list.appendItem(new Row("b", &list));
    list.prependItem(new Row("a", &list));
    list.appendItem(new Row("d", &list));
    list.insertItemAt(new Row("c", &list), 2);
    list.insertItemAt(new Row("e", &list), list.count());
    list.insertItemAt(new Row("f", &list), 99);
    list.insertItemAt(new Row("top", &list), -3);
    EXPECT_EQ(names(list), QStringList({"top", "a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(static_cast<Row*>(list.customItem(3))->name, QStringLiteral("c"));
    // With seven rows, index 7 is one past the end, so both out-of-range lookups give null rather
    // than failing.
    EXPECT_EQ(list.customItem(7), nullptr);
    EXPECT_EQ(list.customItem(-1), nullptr);

    // Each row is attached to its own item and sized to its widget.
    for (int row = 0; row < list.count(); ++row) {
        CustomItem* widget = list.customItem(row);
        EXPECT_EQ(widget->listItem(), list.item(row));
        EXPECT_EQ(list.item(row)->sizeHint().height(), 30);
        // Adding a row reparents its widget to the viewport, whatever parent it was built with.
        EXPECT_EQ(widget->parentWidget(), list.viewport());
    }
    // The list is set up for display only: rows cannot be selected, the list takes no focus, and
    // it scrolls by pixels rather than by whole rows.
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
}

// Two foreign items are added: an item holding a plain QWidget and a text-only item from addItem.
// Neither is a CustomItem, so both count as rows but give null.
TEST_F(CustomListTest, ARowThatIsNotACustomItemIsListedAsNull)
{
    CustomList list(nullptr);
    list.appendItem(new Row("a", &list));
    auto* foreign = new QListWidgetItem(&list);
    list.setItemWidget(foreign, new QWidget);
    list.addItem(QStringLiteral("bare"));
    EXPECT_EQ(names(list), QStringList({"a", "-", "-"}));
    EXPECT_EQ(list.customItem(1), nullptr);
    EXPECT_EQ(list.customItem(2), nullptr);
}

// After a removal, the row leaves the list at once and removed fires, but the widget lives on,
// hidden, until deferred deletes run. The QPointer shows when it finally goes.
TEST_F(CustomListTest, ARowRemovesItselfAndStaysUsableUntilTheEventLoop)
{
    CustomList list(nullptr);
    auto* a = new Row("a", &list);
    auto* b = new Row("b", &list);
    auto* c = new Row("c", &list);
    list.appendItem(a);
    list.appendItem(b);
    list.appendItem(c);
    QSignalSpy removed(&list, SIGNAL(removed()));
    QPointer<Row> middle(b);

    b->requestRemove();
    EXPECT_EQ(names(list), QStringList({"a", "c"}));
    EXPECT_EQ(removed.count(), 1);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->name, QStringLiteral("b"));
    EXPECT_TRUE(middle->isHidden());

    // Asking again, even before the widget goes, changes nothing.
    b->requestRemove();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(list.count(), 2);

    // Only now is the widget destroyed, which shows that removal deletes through deleteLater
    // rather than at once.
    runDeferredDeletes();
    EXPECT_FALSE(middle);
    EXPECT_EQ(names(list), QStringList({"a", "c"}));
}

// Once removed, a row forgets its item. Twenty new appends make it likely that a new item reuses
// the old item's address, yet the old row emits nothing.
TEST_F(CustomListTest, AStaleRowNeverRemovesARowAddedAfterIt)
{
    CustomList list(nullptr);
    auto* old = new Row("old", &list);
    list.appendItem(old);
    old->requestRemove();
    // New rows may take the memory the old item had.
    for (int i = 0; i < 20; ++i)
        list.appendItem(new Row(QString::number(i), &list));
    QSignalSpy asked(old, SIGNAL(sendSigRemove(const QListWidgetItem&)));
    old->requestRemove();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(list.count(), 20);
}

// recvSigRemove with an item the list does not hold is ignored: first keeps its row and emits no
// removed.
TEST_F(CustomListTest, RemovalReachesOnlyTheRowsOwnList)
{
    CustomList first(nullptr);
    CustomList second(nullptr);
    auto* mine = new Row("mine", &first);
    auto* theirs = new Row("theirs", &second);
    first.appendItem(mine);
    second.appendItem(theirs);
    QSignalSpy firstRemoved(&first, SIGNAL(removed()));
    QSignalSpy secondRemoved(&second, SIGNAL(removed()));

    // The other list does not know the item.
    first.recvSigRemove(*theirs->listItem());
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(firstRemoved.count(), 0);

    theirs->requestRemove();
    EXPECT_EQ(second.count(), 0);
    EXPECT_EQ(secondRemoved.count(), 1);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(firstRemoved.count(), 0);

    // A row never attached asks nobody.
    auto* loose = new Row("loose", &first);
    QSignalSpy looseAsked(loose, SIGNAL(sendSigRemove(const QListWidgetItem&)));
    loose->requestRemove();
    EXPECT_EQ(looseAsked.count(), 0);
    EXPECT_EQ(first.count(), 1);
}

// clearAll emits removed once per call, even on an already empty list. Two calls therefore give a
// count of 2.
TEST_F(CustomListTest, ClearingEmptiesTheListAndSaysSoOnce)
{
    CustomList list(nullptr);
    QSignalSpy removed(&list, SIGNAL(removed()));
    list.clearAll();
    EXPECT_EQ(removed.count(), 1);

    auto* a = new Row("a", &list);
    list.appendItem(a);
    list.appendItem(new Row("b", &list));
    list.clearAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(removed.count(), 2);
    // A row cleared away cannot remove anything any more.
    QSignalSpy asked(a, SIGNAL(sendSigRemove(const QListWidgetItem&)));
    a->requestRemove();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(removed.count(), 2);
}

// Changing the widget's height does not move the item by itself. updateSizeHint copies the new
// height, 30 to 80, into the item.
TEST_F(CustomListTest, ARowThatGrowsRefitsItsItem)
{
    CustomList list(nullptr);
    auto* row = new Row("a", &list, 30);
    list.appendItem(row);
    row->setFixedHeight(80);
    row->updateSizeHint();
    EXPECT_EQ(list.item(0)->sizeHint().height(), 80);
}

// The label shows fullText elided to its current width. Before it has been sized and shown, its
// text is empty. At a third and at two thirds of the text's width, each shown text ends in U+2026
// and keeps a prefix of the full text, the wider one a longer one. At the full width plus 10, the
// whole text fits.
TEST_F(CustomListTest, ALabelElidesLongNonAsciiTextToItsWidth)
{
    const QString text =
        QString::fromUtf8("여름 휴가 사진과 동영상 모음 夏休みの写真と動画のまとめ 2024.zip");
    CustomLabel label(text, nullptr);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_TRUE(label.text().isEmpty());
    const int full = QFontMetrics(label.font()).horizontalAdvance(text);

    label.resize(full / 3, 20);
    label.show();
    const QString narrow = label.text();
    ASSERT_TRUE(narrow.endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.startsWith(narrow.left(narrow.size() - 1)));

    label.resize(full * 2 / 3, 20);
    const QString wider = label.text();
    ASSERT_TRUE(wider.endsWith(QChar(0x2026)));
    EXPECT_GT(wider.size(), narrow.size());

    label.resize(full + 10, 20);
    EXPECT_EQ(label.text(), text);
    EXPECT_EQ(label.fullText(), text);

    // Markup from a peer stays text.
    label.setFullText(QStringLiteral("<img src=x>"));
    // Plain text format keeps markup from a peer as literal characters instead of rendering it.
    EXPECT_EQ(label.text(), QStringLiteral("<img src=x>"));
}

// One 30-pixel row fits in a 101-pixel list, so the handle fills its track and sits at 0.
// Thirty-one rows overflow the list. Scrolled to the maximum, the handle sits at 100 minus its
// length, touching the end. A bar with no list reports a length of 0.
TEST_F(CustomListTest, TheScrollIndicatorFollowsTheList)
{
    CustomList list(nullptr);
    list.resize(200, 101);
    auto* bar = new CustomScrollBar(&list);
    list.appendItem(new Row("a", &list));
    list.show();
    EXPECT_EQ(bar->handleLength(), 100); // the whole height when everything fits
    EXPECT_EQ(bar->handlePosition(), 0);

    for (int i = 0; i < 30; ++i)
        list.appendItem(new Row(QString::number(i), &list));
    QCoreApplication::processEvents();
    const int length = bar->handleLength();
    EXPECT_GT(length, 0);
    EXPECT_LT(length, 100);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_EQ(bar->handlePosition(), 100 - length);

    CustomScrollBar orphan(nullptr);
    EXPECT_EQ(orphan.handleLength(), 0);
}

namespace {

// The send dialog's summary as the list keeps it in step.
class Summary : public SendFileSummary
{
public:
    // Records the absolute paths the list adds, removes and clears, so that a test can compare
    // them with what is on screen.
    void addEntry(const QFileInfo& info) override { entries << info.absoluteFilePath(); }
    void removeEntry(const QFileInfo& info) override { entries.removeOne(info.absoluteFilePath()); }
    void clear() override { entries.clear(); }
    QStringList entries;
};

// The send dialog's list unit, told of rows the user took out.
class ListUnit : public QWidget
{
    Q_OBJECT
public:
    // Counted only when the user takes a row out: removePushed and the close button raise it,
    // while clearFiles leaves it at 0.
    int removedRows = 0;
public slots:
    void removedItem() { ++removedRows; }
};

} // namespace

// Each case starts with a temporary folder holding a.txt and b.txt. The list is a Qt child of
// unit, so unit's destruction deletes it. The summary is attached before any file is added.
class SendFileListTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("send"));
        WidgetTest::writeBytes(folder + "/a.txt", "alpha");
        WidgetTest::writeBytes(folder + "/b.txt", "beta");
        list = new SendFileList(&unit);
        list->setTotalFile(&summary);
    }
    // The row is parented to the list but not yet added. addFile decides whether it is kept.
    SendFileItem* row(const QString& name)
    {
        return new SendFileItem(QFileInfo(folder + "/" + name), list);
    }

    QString folder;
    ListUnit unit;
    Summary summary;
    SendFileList* list = nullptr;
};

// A second a.txt is refused: it stays hidden, gets no list item and leaves the summary at two
// entries. Removing a.txt clears its path, so the same file is accepted again afterwards.
TEST_F(SendFileListTest, AFileIsListedOnceAndCanComeBackAfterRemoval)
{
    list->addFile(row("a.txt"));
    SendFileItem* duplicate = row("a.txt");
    list->addFile(duplicate);
    list->addFile(row("b.txt"));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(summary.entries.size(), 2);
    EXPECT_TRUE(duplicate->isHidden());
    EXPECT_EQ(duplicate->listItem(), nullptr);

    auto* first = static_cast<SendFileItem*>(list->customItem(0));
    first->removePushed();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(summary.entries, QStringList({folder + "/b.txt"}));
    EXPECT_EQ(unit.removedRows, 1);
    EXPECT_FALSE(list->contains(folder + "/a.txt"));

    list->addFile(row("a.txt"));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(summary.entries.size(), 2);
}

// The fixed width gives the row's layout room, so the close button has real geometry. The cursor
// is moved onto the button's centre between press and release, so the release happens over the
// button both by event position and by cursor.
TEST_F(SendFileListTest, TheCloseButtonTakesTheRowOut)
{
    list->resize(400, 300);
    list->addFile(row("a.txt"));
    list->show();
    auto* item = static_cast<SendFileItem*>(list->customItem(0));
    item->setFixedWidth(380);
    auto* close = item->findChild<QWidget*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    const QPoint centre = close->rect().center();
    QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, centre);
    QCursor::setPos(close->mapToGlobal(centre));
    QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(summary.entries.isEmpty());
    EXPECT_EQ(unit.removedRows, 1);
}

// Clearing empties the rows, the summary and the set of known paths, and emits removed once. It
// counts no user removal, and both files can be added again.
TEST_F(SendFileListTest, ClearingResetsTheSummaryAndThePaths)
{
    list->addFile(row("a.txt"));
    list->addFile(row("b.txt"));
    QSignalSpy removed(list, SIGNAL(removed()));
    list->clearFiles();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(summary.entries.isEmpty());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(unit.removedRows, 0);
    list->addFile(row("a.txt"));
    list->addFile(row("b.txt"));
    EXPECT_EQ(list->count(), 2);
}

#include "CustomListTest.moc"
