/*
 * Drives SendFileAdder, FileCollector and ThumbnailEncoder through their singletons and checks
 * which way each send request went. The fixture replaces the key-send opener with a lambda that
 * appends the collected list to keySends, and ScopedMessages captures every message text shown. A
 * test reads three things to see the route a request took. Files collected for "*" land in
 * keySends, a known device adds a Sender child to SendInvoker, and a rejected request leaves
 * exactly one message and neither of the other two.
 */
#include "FlowFixture.h"
#include "WidgetTestSupport.h"

#include "FileCollector.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "SendFileAdder.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "ThumbnailEncoder.h"
#include "transfer_Fixture.h"

#include <QDir>
#include <QImage>

// Sends that start from outside the window: the target, the paths, the file
// collection and the size limit; and the pictures that go with a send.

namespace {

using namespace FlowTest;

class SendStartTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        // With the opener replaced, a "*" request records its files here instead of opening a
        // dialog, so keySends is the only trace of a key send.
        SendFileAdder::setKeySendOpener(
            [this](const TransFileStateList& files) { keySends.append(files); });
    }

    QString folderWith(const QStringList& relativeFiles)
    {
        // makeFolder gives each call its own folder. Each relative name's parent directories, such
        // as Photos/2016, are made before the file is written. Each file's content is its relative
        // name, so "y.txt" holds 5 bytes.
        const QString root = QString::fromStdString(makeFolder("pick"));
        for (const QString& rel : relativeFiles) {
            const QString path = root + "/" + rel;
            QDir().mkpath(QFileInfo(path).path());
            TransferTest::makeFile(path.toStdString(), rel.toStdString());
        }
        return root;
    }
    QStringList shown()
    {
        QStringList texts;
        for (const auto& m : messages.recorder().messages)
            texts << m.text;
        return texts;
    }
    // A push adds one Sender child to the invoker, so this count tells a push apart from a key
    // send or a dropped request.
    int senderCount() const { return SendInvoker::instance()->findChildren<Sender*>().size(); }

    WidgetTest::ScopedMessages messages;
    QList<TransFileStateList> keySends;
};

TEST_F(SendStartTest, ASendByKeyOpensTheWaitingDialogWithTheCollectedFiles)
{
    const QString root = folderWith({"x.txt", "y.txt"});
    // The list has blanks around it and " | " between paths, and the expected result is exactly
    // two trimmed paths in their given order.
    SendFileAdder::instance()->addFiles("*", "  " + root + "/x.txt | " + root + "/y.txt  ");
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
    ASSERT_EQ(keySends.size(), 1);
    ASSERT_EQ(keySends[0].count(), 2);
    EXPECT_EQ(keySends[0].at(0).fileName(), "x.txt");
    EXPECT_EQ(keySends[0].at(1).filePath(), root + "/y.txt");
    // Five bytes, because folderWith wrote "y.txt" as the file's content.
    EXPECT_EQ(keySends[0].at(1).fileSize(), 5);
    EXPECT_EQ(senderCount(), 0);
}

TEST_F(SendStartTest, BadRequestsAreDroppedWithTheirMessage)
{
    const QString root = folderWith({"x.txt", "empty/.keep"});
    // A folder is only made through a file inside it, so the placeholder is removed to leave
    // "empty" with nothing to send.
    QDir(root + "/empty").remove(".keep");
    PeerDevDao::instance()->insertDevice(PeerDevInfo("hidden-pc"), 0);
    PeerDevDao::instance()->setHidden("hidden-pc", true);
    struct Case
    {
        QString devId;
        QString list;
        QString message;
    };
    const QString x = root + "/x.txt";
    for (const Case& c : {
             // The cases run in order. An unknown device and a hidden device both fail on the
             // device before their path is looked at. "||" and a trailing "|" yield an empty path,
             // so the message starts with a blank. An empty folder collects nothing.
             Case{"nobody-pc", x, "Unknown Device"},
             Case{"hidden-pc", root + "/missing", "Unknown Device"},
             Case{"*", root + "/missing", root + "/missing is not a file or directory type"},
             Case{"*", x + "||" + x, " is not a file or directory type"},
             Case{"*", x + "|", " is not a file or directory type"},
             Case{"*", root + "/empty", "No Files To Send"},
         }) {
        // Cleared before each case so that only the message of this request is compared.
        messages.recorder().messages.clear();
        SendFileAdder::instance()->addFiles(c.devId, c.list);
        EXPECT_EQ(shown(), QStringList{c.message}) << c.list.toStdString();
    }
    EXPECT_TRUE(keySends.isEmpty());
    EXPECT_EQ(senderCount(), 0);
}

TEST_F(SendStartTest, APushToAKnownDeviceStartsASenderWithTheComment)
{
    PeerDevDao::instance()->insertDevice(PeerDevInfo("peer-pc"), 0);
    const QString root = folderWith({"Photos/2016/x.jpg"});
    SendFileAdder::instance()->addFiles("peer-pc", root + "/Photos");
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
    ASSERT_EQ(senderCount(), 1);
    Sender* sender = SendInvoker::instance()->findChild<Sender*>();
    // Mode 2 is the push mode, the same one the size limit test treats as limited.
    EXPECT_EQ(sender->mode(), 2);
    EXPECT_EQ(sender->record().peerDevId(), "peer-pc");
    EXPECT_EQ(sender->record().comment(), "Accept Now Or It Will Expire soon!");
    EXPECT_TRUE(service->waitForRequests("/api/v1/key/create", 1));
    EXPECT_TRUE(keySends.isEmpty());
}

TEST_F(SendStartTest, OnlyPushesAreLimitedTo20GiB)
{
    // 20 GiB is 20 × 1024 × 1024 × 1024 = 21474836480 bytes.
    const qint64 limit = 21474836480LL;
    // The size is split over two files (size − 1 and 1), so the checked total is the sum of the
    // list. At exactly the limit mode 2 passes, one byte more fails with the message, and mode 0
    // passes even at three times the limit.
    for (auto [size, mode, ok] : {std::tuple<qint64, int, bool>{limit, 2, true},
                                  {limit + 1, 2, false},
                                  {limit * 3, 0, true}}) {
        TransFileStateList files;
        files.append(TransFileState("a", "/a", "a", size - 1, 0, 0));
        files.append(TransFileState("b", "/b", "b", 1, 0, 0));
        messages.recorder().messages.clear();
        EXPECT_EQ(SendFileAdder::instance()->checkLimit(files, mode), ok) << size;
        EXPECT_EQ(shown(),
                  ok ? QStringList() : QStringList{"The Maximum Size For Transfer Is 20GB"});
    }
}

TEST_F(SendStartTest, FoldersAreCollectedFromTheirOwnNameDown)
{
    const QString root = folderWith({"Photos/2016/x.jpg", "Photos/.hidden", "Photos/a.txt"});
    QDir().mkpath(root + "/Photos/void");
    // Names start at the picked folder's own name. The hidden file and the empty "void" folder
    // give no entry, and the missing path is skipped without failing the rest.
    const TransFileStateList files =
        FileCollector::instance()->collectPaths({root + "/Photos", root + "/gone.txt"});
    QStringList names;
    for (int i = 0; i < files.count(); ++i)
        names << files.at(i).fileName();
    // Sorted first, since the test does not rely on the order of the collected files.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Photos/2016/x.jpg", "Photos/a.txt"}));
    EXPECT_EQ(FileCollector::driveName("C:/"), "C_drive/");
    EXPECT_EQ(FileCollector::driveName("/"), "");
    // Empty pieces are kept: " a | b ||" gives a, b and two empty strings. These empty paths are
    // what produce the blank-prefixed messages in the bad-request cases.
    EXPECT_EQ(SendFileAdder::instance()->splitFileList(" a | b ||"),
              (QStringList{"a", "b", "", ""}));
}

TEST_F(SendStartTest, TheThumbnailIsThatOfTheFirstReadableImage)
{
    const QString root = QString::fromStdString(makeFolder("pics"));
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(root + "/c.jpg"));
    TransferTest::makeFile((root + "/b.PNG").toStdString(), "not a picture");
    TransferTest::makeFile((root + "/a.txt").toStdString(), "text");
    // The empty file is overwritten by the save below, which names the JPG format explicitly since
    // the suffix after the last dot is only "jpg" by a two-dot name.
    TransferTest::makeFile((root + "/trip.2019.jpg").toStdString(), "");
    ASSERT_TRUE(wide.save(root + "/trip.2019.jpg", "JPG"));
    TransFileStateList files;
    // In list order, a.txt is not an image, trip.2019.jpg is skipped for its two dots, and b.PNG
    // cannot be read. That leaves c.jpg as the first readable image.
    for (const char* name : {"a.txt", "trip.2019.jpg", "b.PNG", "c.jpg"})
        files.append(TransFileState(name, root + "/" + name, name, 1, 0, 0));
    const QByteArray bytes = ThumbnailEncoder::instance()->makeJpegThumbnail(files, 160, 160);
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(bytes, "JPG"));
    // The 400×200 picture keeps its 2:1 shape inside the 160×160 box, so the thumbnail is 160×80.
    EXPECT_EQ(thumb.size(), QSize(160, 80));
    // A name with two dots has no image suffix.
    TransFileStateList dotted;
    dotted.append(files.at(1));
    EXPECT_TRUE(ThumbnailEncoder::instance()->makeJpegThumbnail(dotted, 160, 160).isEmpty());
}

} // namespace
