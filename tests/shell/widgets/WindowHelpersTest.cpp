/*
 * Tests three window helpers against real Qt widgets. The list shortcut manager sends arrow, Home,
 * End and page keys to whichever navigator target has the focus. The layout wrapper packs one
 * widget into a horizontal layout with no margins. The window menu creator builds a Window menu
 * whose actions work on the installed main window link. Each fixture builds its widgets and
 * installs its targets or link in SetUp before the singleton under test is used, and the menu
 * fixture removes the link again in TearDown.
 */
#include "LayoutWrapper.h"
#include "ListNavigator.h"
#include "ListShortcutManager.h"
#include "MainWindowLink.h"
#include "QtWaits.h"
#include "WidgetTestSupport.h"
#include "WindowMenuCreator.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A view that takes the focus and writes down the movements it receives.
class FakeView : public QWidget, public ListNavigator
{
public:
    // StrongFocus lets setFocus give the view the focus, so hasListFocus can become true.
    explicit FakeView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    bool hasListFocus() const override { return hasFocus(); }
    void moveUp() override { moves << "up"; }
    void moveDown() override { moves << "down"; }
    void moveHome() override { moves << "home"; }
    void moveEnd() override { moves << "end"; }
    void movePageUp() override { moves << "pgup"; }
    void movePageDown() override { moves << "pgdown"; }
    QStringList moves;
};

// The manager is a singleton, so every test replaces all three targets and installs it again on a
// new window.
class ListShortcutTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        auto* layout = new QVBoxLayout(&window);
        master = new FakeView(&window);
        slave = new FakeView(&window);
        other = new QLineEdit(&window);
        layout->addWidget(master);
        layout->addWidget(slave);
        layout->addWidget(other);
        ListShortcutManager* manager = ListShortcutManager::instance();
        // The share view is created lazily on its first lookup, and every lookup is counted. It
        // has no parent and is never shown, so it can never hold the focus.
        manager->setTarget(ListShortcutManager::ShareViewTarget, [this]() -> ListNavigator* {
            ++shareLookups;
            if (!share)
                share = std::make_unique<FakeView>(nullptr);
            return share.get();
        });
        manager->setTarget(ListShortcutManager::MasterTarget, [this] { return master; });
        manager->setTarget(ListShortcutManager::SlaveTarget, [this] { return slave; });
        // Install only after the targets are set. The shortcuts it creates become children of the
        // window, and a later test counts them.
        manager->install(&window);
        window.show();
        // The key clicks below depend on an active window, so setup fails here instead of letting
        // keys go nowhere.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(&window));
    }

    void pressAll()
    {
        // One click per key, in the same order as the list all, so a view that receives every key
        // records exactly that list.
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                            Qt::Key_PageDown})
            QTest::keyClick(&window, key);
    }

    const QStringList all = {"up", "down", "home", "end", "pgup", "pgdown"};
    QWidget window;
    FakeView* master = nullptr;
    FakeView* slave = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<FakeView> share;
    int shareLookups = 0;
};

} // namespace

TEST_F(ListShortcutTest, TheKeysReachTheListThatHasTheFocus)
{
    master->setFocus();
    ASSERT_TRUE(master->hasFocus());
    pressAll();
    EXPECT_EQ(master->moves, all);
    EXPECT_TRUE(slave->moves.isEmpty());
    EXPECT_TRUE(ListShortcutManager::instance()->masterHasFocus());
    EXPECT_FALSE(ListShortcutManager::instance()->slaveHasFocus());

    slave->setFocus();
    pressAll();
    EXPECT_EQ(slave->moves, all);
    // The master keeps its moves from the first round unchanged, which shows the second round
    // reached only the slave.
    EXPECT_EQ(master->moves, all);
    EXPECT_TRUE(ListShortcutManager::instance()->slaveHasFocus());
}

TEST_F(ListShortcutTest, WithoutAFocusedListTheKeysDoNothingButTheShareViewIsMade)
{
    other->setFocus();
    pressAll();
    EXPECT_TRUE(master->moves.isEmpty());
    EXPECT_TRUE(slave->moves.isEmpty());
    // The share view is asked first, and made when it does not exist yet.
    EXPECT_EQ(shareLookups, 6);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->moves.isEmpty());
    EXPECT_FALSE(ListShortcutManager::instance()->shareViewHasFocus());
}

TEST_F(ListShortcutTest, TheKeysStopActingWithTheManager)
{
    master->setFocus();
    // Routing stops once the manager is gone, even though the six shortcut objects stay on the
    // window.
    ListShortcutManager::deleteInstance();
    pressAll();
    EXPECT_TRUE(master->moves.isEmpty());
    // The shortcuts belong to the window.
    EXPECT_EQ(window.findChildren<QShortcut*>().size(), 6);
}

TEST(LayoutWrapper, PacksOneWidgetWithoutMargins)
{
    QWidget parent;
    auto* outer = new QVBoxLayout(&parent);
    auto* child = new QWidget(&parent);
    // The layout is taken from a temporary wrapper, and addLayout then hands it to the outer
    // layout.
    QHBoxLayout* box = LayoutWrapper(child).layout();
    outer->addLayout(box);
    EXPECT_EQ(box->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemAt(0)->widget(), child);

    auto* other = new QWidget(&parent);
    // Gives the same single-widget packing, with a chosen alignment.
    QHBoxLayout* aligned = wrapInHBoxLayout(other, Qt::AlignRight);
    outer->addLayout(aligned);
    EXPECT_EQ(aligned->alignment(), Qt::AlignRight);
    EXPECT_EQ(aligned->itemAt(0)->widget(), other);
}

namespace {

// Counts activations and close requests, so tests can see which menu entries reach the main
// window.
class FakeMainWindow : public MainWindowLink
{
public:
    QWidget* window() override { return &widget; }
    void showAndActivate() override { ++activations; }
    void stopAllAndClose() override { ++closes; }
    QWidget widget;
    int activations = 0;
    int closes = 0;
};

class WindowMenuTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        // The link is installed before the bar is created. TearDown destroys the bar before
        // removing the link, which is the reverse order.
        MainWindowLink::install(&main);
        bar.reset(WindowMenuCreator::instance()->createMenuBar());
    }
    void TearDown() override
    {
        bar.reset();
        MainWindowLink::install(nullptr);
        WidgetCase::TearDown();
    }
    // Returns the first QMenu below the bar. The tests expect the Window menu to be that one.
    QMenu* menu() const { return bar->findChild<QMenu*>(); }

    FakeMainWindow main;
    std::unique_ptr<QMenuBar> bar;
};

} // namespace

TEST_F(WindowMenuTest, TheWindowMenuHoldsItsEntriesInOrder)
{
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->title(), QStringLiteral("Window"));
    QStringList captions;
    for (QAction* action : menu()->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, QStringList({"Minimize", "Close", "Zoom", "-", "Bring All To Front", "-",
                                     "Parcelora"}));
    WindowMenuCreator* creator = WindowMenuCreator::instance();
    EXPECT_EQ(creator->minimizeAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    // Minimize works application-wide, while Close works only in the widget that has it.
    EXPECT_EQ(creator->minimizeAction()->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(creator->closeAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_EQ(creator->closeAction()->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_TRUE(creator->appNameAction()->isCheckable());
}

TEST_F(WindowMenuTest, OpeningTheMenuFollowsTheWindowsState)
{
    WindowMenuCreator* creator = WindowMenuCreator::instance();
    main.widget.show();
    // Calling aboutToShow directly refreshes the enabled and checked states, as opening the menu
    // would.
    creator->aboutToShow();
    EXPECT_TRUE(creator->minimizeAction()->isEnabled());
    EXPECT_TRUE(creator->closeAction()->isEnabled());
    EXPECT_TRUE(creator->zoomAction()->isEnabled());
    EXPECT_TRUE(creator->appNameAction()->isChecked());

    // Once the window is minimized, every window entry is disabled and the application entry is
    // unchecked.
    creator->minimizeAction()->trigger();
    EXPECT_TRUE(main.widget.isMinimized());
    creator->aboutToShow();
    EXPECT_FALSE(creator->minimizeAction()->isEnabled());
    EXPECT_FALSE(creator->closeAction()->isEnabled());
    EXPECT_FALSE(creator->zoomAction()->isEnabled());
    EXPECT_FALSE(creator->appNameAction()->isChecked());

    // A hidden window also leaves Zoom disabled.
    main.widget.hide();
    creator->aboutToShow();
    EXPECT_FALSE(creator->zoomAction()->isEnabled());
}

TEST_F(WindowMenuTest, TheEntriesActOnTheMainWindow)
{
    WindowMenuCreator* creator = WindowMenuCreator::instance();
    main.widget.show();
    creator->zoomAction()->trigger();
    EXPECT_TRUE(main.widget.isMaximized());
    creator->bringAllAction()->trigger();
    creator->appNameAction()->trigger();
    // Zoom only maximizes. Bring All and the application entry each activate the window once,
    // which gives 2.
    EXPECT_EQ(main.activations, 2);
    creator->closeAction()->trigger();
    EXPECT_EQ(main.closes, 1);
}
