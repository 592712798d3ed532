// The shared-links popover's cards driving the real flows against the service
// double: deleting a working link deletes its key on the service, and a link
// whose upload failed is uploaded again under its old key.
#include "FlowFixture.h"
#include "HistoryFixture.h"

#include "BottomBarHistory.h"
#include "CustomButton.h"
#include "HistoryDao.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "MiddleBarHistory.h"
#include "ParamUpload.h"
#include "RecptKeyListener.h"
#include "ResumeBar.h"
#include "Send24LinkURL.h"
#include "ShareView.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "TopBarHistory.h"
#include "TotalProgress.h"
#include "TransItemHost.h"
#include "TransTaskItem.h"
#include "TransTaskType.h"
#include "WidgetTestSupport.h"

#include <velkaro/runtime/Json.h>

#include <QCursor>
#include <QLabel>
#include <QTest>

namespace {

using WidgetTest::MessageRecorder;

// Puts the cards of share-link uploads into the popover, as the main window
// does.
class SharePopoverFlowTest : public FlowTest::FlowFixture, public TransItemHost
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        TransItemHost::install(this);
    }

    void TearDown() override
    {
        TransItemHost::install(nullptr);
        ShareView::deleteInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RecptKeyListener::deleteInstance();
        SlaveStateProvider::deleteInstance();
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    TransferItem* addTransTask(int type, const TransFileStateList& files, const QString&) override
    {
        return type == TransTaskType::SendUpload ? ShareView::instance()->addTransTask(files)
                                                 : nullptr;
    }

    void addHistoryItem(int type, const QString&, int id) override
    {
        if (type == TransTaskType::SendUpload)
            ShareView::instance()->addHistoryItem(id);
    }

    // A share link of this device's file, uploaded to the double; its key.
    QString uploadLink(const std::string& path)
    {
        TransFileStateList files;
        files.append(TransFileState("0", QString::fromStdString(path), "photo.jpg", 0, 0, 1));
        auto upload = std::make_shared<SignalRecorder>();
        keepAlive.push_back(upload);
        addTask(ParamUpload(files, ParamUpload::ShareLink, QString(), QByteArray()), *upload);
        EXPECT_TRUE(upload->waitForCall("finish"));
        EXPECT_EQ(upload->callsOf("finish"), QStringList{"finish 257"});
        return upload->key;
    }

    // A share-link entry of the file, made ten minutes ago and valid for an hour.
    int writeLink(int status, const QString& key, const std::string& path, qint64 secondsAgo)
    {
        HistoryFixture::Entry e;
        e.type = TransTaskType::SendUpload;
        e.status = status;
        e.peer.clear();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        e.time = now - secondsAgo;
        e.key = key;
        e.link = QString::fromStdString(service->baseUrl()) + "/link/" + key;
        e.expire = now + 3600;
        e.files.append(TransFileState("0", QString::fromStdString(path), "photo.jpg", 13,
                                      status == 257 ? 13 : 5, status == 257 ? 5 : 8));
        return HistoryFixture::write(e);
    }

    static LoadHistoryItem* entryOf(int id)
    {
        for (CustomItem* row : ShareView::instance()->list()->customItems()) {
            auto* entry = qobject_cast<LoadHistoryItem*>(row);
            if (entry && entry->historyId() == id)
                return entry;
        }
        return nullptr;
    }

    // A real click: the buttons check that the pointer is still over them.
    static void click(QWidget* button)
    {
        const QPoint centre = button->rect().center();
        QCursor::setPos(button->mapToGlobal(centre));
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 60000);
    }
};

TEST_F(SharePopoverFlowTest, DeletingALinkEndsItsKeyAndAFailedLinkIsUploadedAgainUnderItsKey)
{
    WidgetTest::ScopedMessages messages;
    const std::string path = ownFile("photo.jpg", "picture bytes");
    const QString workingKey = uploadLink(path);
    const QString failedKey = uploadLink(path);
    ASSERT_FALSE(workingKey.isEmpty());
    ASSERT_FALSE(failedKey.isEmpty());
    const int failed = writeLink(259, failedKey, path, 600);
    const int working = writeLink(257, workingKey, path, 300);

    ShareView* view = ShareView::instance();
    view->resize(ShareView::PopoverWidth, 700);
    view->show();
    LoadHistoryItem* workingRow = entryOf(working);
    LoadHistoryItem* failedRow = entryOf(failed);
    ASSERT_NE(workingRow, nullptr);
    ASSERT_NE(failedRow, nullptr);

    // The working link: its link to copy, no outcome. The failed one: "Fail",
    // what it got through, and "Reupload" while its key is valid.
    EXPECT_EQ(workingRow->core()->topBar()->stateLabel(), nullptr);
    EXPECT_NE(qobject_cast<Send24LinkURL*>(workingRow->core()->middleBar()->contentWidget()),
              nullptr);
    QLabel* state = failedRow->core()->topBar()->stateLabel();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), "Fail");
    EXPECT_NE(qobject_cast<TotalProgress*>(failedRow->core()->middleBar()->contentWidget()),
              nullptr);
    ResumeBar* reupload = failedRow->core()->bottomBar()->resumeBar();
    ASSERT_NE(reupload, nullptr);
    EXPECT_EQ(reupload->button()->accessibleName(), "Reupload");
    EXPECT_FALSE(reupload->button()->isHidden());

    // Deleting the working link asks, deletes its key and hides its row.
    messages.recorder().answers = {MessageRecorder::Yes};
    click(workingRow->core()->topBar()->closeButton());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text,
              "Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be "
              "Downloaded.");
    EXPECT_EQ(entryOf(working), nullptr);
    EXPECT_FALSE(HistoryDao::instance()->historyById(working).isValid());
    EXPECT_TRUE(service->waitForRequests("/api/v1/key/delete/" + workingKey.toStdString(), 1));
    EXPECT_TRUE(service->requests("/api/v1/key/delete/" + failedKey.toStdString()).empty());
    EXPECT_NE(entryOf(failed), nullptr);

    // "Reupload" sends the stored file again as a link under the old key.
    click(reupload->button());
    const std::string update = "/api/v1/key/update/" + failedKey.toStdString();
    ASSERT_TRUE(service->waitForRequests(update, 1));
    Json::Value body;
    ASSERT_TRUE(Velkaro::jsonParse(service->requests(update)[0]["body"].asString(), body));
    EXPECT_EQ(body["mode"].asString(), "upload");
    // Once it runs, its live card stands for it; then its new entry.
    ASSERT_TRUE(waitFor([&] { return entryOf(failed) == nullptr; }));
    EXPECT_FALSE(HistoryDao::instance()->historyById(failed).isValid());
    ASSERT_TRUE(waitFor([&] {
        const QList<HistoryInfo> rows = history();
        return !rows.isEmpty() && rows.last().id() != working && rows.last().result() == 0 &&
               !view->isTransferring();
    }));
    const HistoryInfo again = history().last();
    EXPECT_EQ(again.type(), TransTaskType::SendUpload);
    EXPECT_EQ(again.send24Info().key(), failedKey);
    LoadHistoryItem* againRow = nullptr;
    ASSERT_TRUE(waitFor([&] { return (againRow = entryOf(again.id())) != nullptr; }));
    EXPECT_EQ(againRow->core()->topBar()->stateLabel(), nullptr);
    EXPECT_EQ(messages.recorder().messages.size(), 1);
}

} // namespace
