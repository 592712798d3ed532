#include "FlowFixture.h"
#include "WidgetTestSupport.h"

#include "DevicePanels.h"
#include "MainWidget.h"
#include "MasterHomeItem.h"
#include "MasterWidget.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "ReceiveWidget.h"
#include "SafeAppCloser.h"
#include "ShareState.h"
#include "ShareView.h"
#include "SlaveWidget.h"
#include "TransTaskType.h"
#include "TransferItem.h"

#include <QApplication>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// The window with its real panels: where the flows' cards go, and what the
// home card's buttons open.

namespace {

using namespace FlowTest;

class DevicePanelsTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        MainPanels::install(std::make_unique<DevicePanels>());
    }
    void TearDown() override
    {
        MainWidget::deleteInstance();
        MainPanels::install(nullptr);
        SafeAppCloser::deleteInstance();
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }
};

TEST_F(DevicePanelsTest, CardsOfShareLinksGoToThePopoverAndTheRestToTheRooms)
{
    PeerDevDao::instance()->insertDevice(PeerDevInfo("peer-pc"), 0);
    MainWidget* window = MainWidget::instance();
    window->show();
    ASSERT_EQ(window->splitter()->widget(0), MasterWidget::instance());
    ASSERT_EQ(window->splitter()->widget(1), SlaveWidget::instance());
    TransItemHost* host = TransItemHost::current();
    ASSERT_NE(host, nullptr);

    TransFileStateList files;
    files.append(TransFileState("1", "/x/a.txt", "a.txt", 10, 0, 1));
    TransferItem* room = host->addTransTask(TransTaskType::RecvDirect, files, "peer-pc");
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(SlaveWidget::instance()->isDeviceTransferring("peer-pc"));
    EXPECT_FALSE(ShareView::exists() && ShareView::instance()->isTransferring());

    TransferItem* share = host->addTransTask(TransTaskType::SendUpload, files, QString());
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(ShareView::instance()->isTransferring());

    // Closing takes the panels with the window's services.
    SafeAppCloser::instance()->stopAllAndClose();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(MasterWidget::exists());
    EXPECT_FALSE(ShareView::exists());
    EXPECT_EQ(TransItemHost::current(), nullptr);
}

TEST_F(DevicePanelsTest, TheHomeCardsReceiveOpensTheInputKeyDialogOverTheWindow)
{
    MainWidget* window = MainWidget::instance();
    window->show();
    QWidget* opened = nullptr;
    QWidget* parent = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<ReceiveWidget*>(QApplication::activeModalWidget())) {
            opened = dialog;
            parent = dialog->parentWidget();
            dialog->close();
        }
    });
    poll.start(10);
    MasterHomeItem::instance()->recvPushed();
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(parent, window);
}

TEST_F(DevicePanelsTest, TheSharedLinksPopoverOpensWithItsTabOverTheHomeCardsButton)
{
    MainWidget* window = MainWidget::instance();
    window->resize(900, 640);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* button = MasterHomeItem::instance()->shareButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return ShareView::exists() && ShareView::instance()->isVisible(); }));
    const ShareView* popover = ShareView::instance();
    EXPECT_EQ(popover->stateButton()->mapToGlobal(QPoint(0, 0)), button->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(popover->stateButton()->size(), button->size());
    EXPECT_EQ(popover->height(), window->height() - 13);

    // A click on the tab's button closes it again.
    QTest::mouseClick(ShareView::instance()->stateButton(), Qt::LeftButton);
    EXPECT_FALSE(ShareView::instance()->isVisible());
}

} // namespace
