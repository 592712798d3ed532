/*
 * Sets up the world of the flow cases and supplies the peer's side of each transfer. SetUp gives
 * the history database a file in the case's own folder and registers the peer credential as
 * peer-pc. The peer helpers build core upload and download tasks with that credential and drive
 * them through a TaskProbe, blocking until a key or a finish code arrives. A direct send has to
 * outlive its helper, so it is parked in keepAlive until the case ends. History is read back
 * through HistoryDao, and TearDown deletes the flows' singletons before the bridge's and the
 * history's.
 */
#include "FlowFixture.h"

#include "FileCollector.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "PeerDevDao.h"
#include "ReceiveInvoker.h"
#include "SendFileAdder.h"
#include "SendInvoker.h"
#include "ThumbnailEncoder.h"
#include "TransItemHost.h"
#include "transfer_Fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <velkaro/runtime/TextCodec.h>
#include <velkaro/transfer/DownloadTask.h>
#include <velkaro/transfer/UploadTask.h>

namespace FlowTest {

namespace {
// A sending task of the peer that a case keeps until its end.
struct PeerSend
{
    std::unique_ptr<Velkaro::UploadTask> task;
    std::unique_ptr<TransferTest::TaskProbe> probe;
    // The probe is released before the task member goes, so it never outlives the task it watches.
    ~PeerSend() { probe.reset(); }
};
} // namespace

void FlowFixture::SetUp()
{
    BridgeFixture::SetUp();
    // The database is initialised before any flow can write history, with its file under the
    // case's own db folder.
    HistoryDatabase::instance()->init(QString::fromStdString(makeFolder("db") + "/history.DB"));
    useKnownDevice();
    registerPeer(peer, "peer-pc");
}

void FlowFixture::TearDown()
{
    SendInvoker::deleteInstance();
    ReceiveInvoker::deleteInstance();
    SendFileAdder::deleteInstance();
    SendFileAdder::setKeySendOpener(nullptr);
    FileCollector::deleteInstance();
    ThumbnailEncoder::deleteInstance();
    // Uninstalled here so no pointer to a host installed by a derived fixture stays registered
    // after the case.
    TransItemHost::install(nullptr);
    BridgeFixture::TearDown();
    HistoryWriteHelper::deleteInstance();
    HistoryDao::deleteInstance();
    PeerDevDao::deleteInstance();
    // The database singleton goes last, after the helper and the DAOs that use it.
    HistoryDatabase::deleteInstance();
}

std::string FlowFixture::ownFile(const std::string& name, const std::string& bytes)
{
    const std::string path = makeFolder("outbox") + "/" + name;
    TransferTest::makeFile(path, bytes);
    return path;
}

QString FlowFixture::folderWith(const QStringList& relativeFiles)
{
    const QString root = QString::fromStdString(makeFolder("pick"));
    for (const QString& rel : relativeFiles) {
        const QString path = root + "/" + rel;
        // mkpath creates the folders of nested paths: "a/b.txt" makes pick/a, then a file holding
        // the text "a/b.txt".
        QDir().mkpath(QFileInfo(path).path());
        TransferTest::makeFile(path.toStdString(), rel.toStdString());
    }
    return root;
}

QString FlowFixture::peerSend(const std::string& name, const std::string& bytes)
{
    auto send = std::make_shared<PeerSend>();
    const std::wstring path = Velkaro::fromUtf8(ownFile(name, bytes));
    send->task = std::make_unique<Velkaro::UploadTask>(
        std::vector<std::wstring>{path}, Velkaro::TransferTask::MODE_DIRECT, std::wstring());
    send->task->setCredential(&peer);
    send->task->setOption(option.viewFor(*send->task));
    send->probe = std::make_unique<TransferTest::TaskProbe>(*send->task);
    send->probe->start();
    // EXPECT rather than ASSERT, so the helper still returns whatever key the probe holds and the
    // case fails on it later.
    EXPECT_TRUE(send->probe->waitFor(Velkaro::TransferTask::PREPARING_UPDATED_KEY));
    // Shared ownership in keepAlive keeps the task running after this returns, until the fixture
    // is destroyed.
    keepAlive.push_back(send);
    return QString::fromStdWString(send->probe->key());
}

QString FlowFixture::peerShareLink(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<std::wstring> paths;
    for (const auto& [name, bytes] : files)
        paths.push_back(Velkaro::fromUtf8(ownFile(name, bytes)));
    Velkaro::UploadTask upload(paths, Velkaro::TransferTask::MODE_UPLOAD, std::wstring());
    upload.setCredential(&peer);
    upload.setOption(option.viewFor(upload));
    TransferTest::TaskProbe probe(upload);
    probe.start();
    // The task is local, so the upload runs to its finish here; 257 is the finish code the case
    // expects of a whole upload.
    EXPECT_EQ(probe.finish(), 257);
    return QString::fromStdWString(probe.key());
}

int FlowFixture::peerReceive(const QString& key, std::string* folder)
{
    *folder = makeFolder("peer-inbox");
    // The folder is handed back before the transfer so the caller can read what arrived.
    Velkaro::DownloadTask receive(key.toStdWString(), Velkaro::fromUtf8(*folder));
    receive.setCredential(&peer);
    receive.setOption(option.viewFor(receive));
    TransferTest::TaskProbe probe(receive);
    probe.start();
    return probe.finish();
}

QString FlowFixture::makeLink(const std::string& name, const std::string& text)
{
    Json::Value file(Json::objectValue);
    file["name"] = name;
    file["text"] = text;
    Json::Value body(Json::objectValue);
    body["files"].append(file);
    return QString::fromStdString(
        service->control("POST", "linksharing/links", body)["key"].asString());
}

void FlowFixture::refuseNewEntries()
{
    {
        // A separate named connection inside its own scope, so the database and query objects are
        // gone before removeDatabase drops the connection.
        QSqlDatabase refuser = QSqlDatabase::addDatabase("QSQLITE", "refuser");
        refuser.setDatabaseName(HistoryDatabase::instance()->filePath());
        ASSERT_TRUE(refuser.open());
        QSqlQuery trigger(refuser);
        // The trigger aborts every INSERT on the main table, while SELECTs still read the existing
        // rows.
        ASSERT_TRUE(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN "
                                                "SELECT RAISE(ABORT, 'disk full'); END")
                                     .arg(HistoryDatabase::instance()->mainTable())))
            << trigger.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("refuser");
}

QList<HistoryInfo> FlowFixture::history() const
{
    // IS NOT also keeps rows whose HIDE is NULL, which != would drop; only rows marked
    // kBeingWritten are left out.
    return HistoryDao::instance()->historyList(
        QStringLiteral("SELECT * FROM %1 WHERE HIDE IS NOT ? ORDER BY ID")
            .arg(HistoryDatabase::instance()->mainTable()),
        {HistoryDao::kBeingWritten});
}

TransFileStateList FlowFixture::filesOf(const HistoryInfo& entry) const
{
    return HistoryDao::instance()->fileList(entry.id());
}

} // namespace FlowTest
