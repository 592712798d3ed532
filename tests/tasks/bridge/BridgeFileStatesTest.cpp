#include "BridgeFixture.h"
#include "CoreText.h"
#include "RepeaterTransfer.h"
#include "TaskUpload.h"

#include "ParamUpload.h"

#include <velkaro/transfer/TransferTask.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How a transfer's file list and file states reach the receiver while the
// core's threads post them at once, and when the task, or its core task,
// goes before the GUI thread took them.

namespace {

using namespace BridgeTest;
using FileState = Velkaro::TransferTask::FileState;
using Velkaro::TransferTask;

// A core transfer played by the test: it posts its list, then, once the list
// was relayed, moves the files from several threads as transports do, and
// reports one file the list lacks. The first file has bytes from an earlier
// run when the list goes out. Given a flag, the script moves the first file
// alone and goes on once the flag is set: the others then come while the GUI
// thread is busy with the states it has. Told to end after its list, it ends
// while the list's names are still being converted.
class ScriptedTransferCore : public Velkaro::BaseTask
{
public:
    // Long enough for the list to be named in more than one slice.
    static constexpr int Files = 2500;
    static constexpr std::uint64_t Resumed = 7;

    explicit ScriptedTransferCore(std::shared_ptr<std::atomic<bool>> seen = nullptr,
                                  bool endAfterList = false)
        : m_seen(std::move(seen)), m_endAfterList(endAfterList)
    {
        for (int i = 0; i <= Files; ++i) {
            m_owned.push_back(std::make_unique<FileState>());
            FileState& file = *m_owned.back();
            file.name = nameOf(i);
            file.path = L"/data/" + file.name;
            file.size = 100 + std::uint64_t(i);
            if (i < Files)
                m_listed.push_back(&file);
        }
        m_listed.front()->doneBytes = Resumed;
    }

    ~ScriptedTransferCore() override
    {
        stopAndJoin();
        // What anything that reads them too late finds.
        for (const std::unique_ptr<FileState>& file : m_owned) {
            file->name = L"freed";
            file->path = L"freed";
            file->size = 0;
        }
    }

    static std::wstring nameOf(int i)
    {
        return i < Files ? L"\u00e9t\u00e9/f" + std::to_wstring(i) + L".bin" : L"unlisted.bin";
    }

    boost::any getValue(int) const override { return boost::any(); }

protected:
    int request() override
    {
        postEvent(PREPARING, TransferTask::PREPARING_UPDATED_FILE_LIST, &m_listed);
        if (m_endAfterList)
            return 200;
        // An event stays queued until it was delivered.
        while (!eventQueueEmpty())
            std::this_thread::yield();
        if (m_seen) {
            postEvent(TRANSFERRING, TransferTask::TRANSFERRING_ACTIVE, m_listed.front());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!m_seen->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<std::thread> movers;
        for (int t = 0; t < 4; ++t) {
            movers.emplace_back([this, t] {
                for (std::size_t i = std::size_t(t); i < m_listed.size(); i += 4) {
                    FileState& file = *m_listed[i];
                    file.doneBytes = file.size / 2;
                    postEvent(TRANSFERRING, TransferTask::TRANSFERRING_ACTIVE, &file);
                    file.doneBytes = file.size;
                    postEvent(TRANSFERRING, TransferTask::TRANSFERRING_END_FILE, &file);
                }
            });
        }
        for (std::thread& mover : movers)
            mover.join();
        FileState& unlisted = *m_owned.back();
        unlisted.doneBytes = unlisted.size;
        postEvent(TRANSFERRING, TransferTask::TRANSFERRING_END_FILE, &unlisted);
        return 200;
    }
    const char* taskName() const override { return "task_scripted"; }

private:
    std::shared_ptr<std::atomic<bool>> m_seen;
    bool m_endAfterList;
    std::vector<std::unique_ptr<FileState>> m_owned;
    std::vector<FileState*> m_listed;
};

class ScriptedUpload : public TaskUpload
{
public:
    explicit ScriptedUpload(QObject* receiver)
        : TaskUpload(ParamUpload(TransFileStateList(), ParamUpload::ByKey, "", ""), receiver)
    {
    }

    // Has the script wait, after its first state, until the receiver got one.
    void pauseAfterFirstState()
    {
        m_seen = std::make_shared<std::atomic<bool>>(false);
        connect(&repeater<RepeaterTransfer>(), &RepeaterTransfer::sendSigFileState, this,
                [seen = m_seen] { seen->store(true); });
    }

    // Has the script end right after its list.
    void endAfterList() { m_endAfterList = true; }

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override
    {
        return std::make_unique<ScriptedTransferCore>(m_seen, m_endAfterList);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_seen;
    bool m_endAfterList = false;
};

// The recorder's line for the scripted core's list.
QString listCall()
{
    return QStringLiteral("filelist %1").arg(ScriptedTransferCore::Files);
}

class BridgeFileStatesTest : public BridgeFixture
{
public:
    // One list as the script posted it: names, sizes, waiting, the bytes at
    // the time it went out.
    static void expectScriptedList(const TransFileStateList& list)
    {
        ASSERT_EQ(list.count(), ScriptedTransferCore::Files);
        for (int i = 0; i < list.count(); ++i) {
            const TransFileState& file = list.at(i);
            EXPECT_EQ(file.fileName(), QString::fromStdWString(ScriptedTransferCore::nameOf(i)));
            EXPECT_EQ(file.filePath(), QStringLiteral("/data/") + file.fileName());
            EXPECT_EQ(file.fileSize(), 100 + i);
            EXPECT_EQ(file.transSize(), i == 0 ? qint64(ScriptedTransferCore::Resumed) : 0);
            EXPECT_EQ(file.state(), TransFileState::Waiting);
        }
    }

    // The list comes before every file state; each state carries the names
    // and size of its file, and each file ends complete.
    static void expectStatesOfTheList(const SignalRecorder& recorder)
    {
        const QStringList calls = recorder.calls();
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.front(), QStringLiteral("peer "));
        const int listAt =
            calls.indexOf(QStringLiteral("filelist %1").arg(ScriptedTransferCore::Files));
        ASSERT_EQ(listAt, 1) << calls.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(calls.back(), QStringLiteral("finish 257"));
        expectScriptedList(recorder.fileList);

        QHash<QString, TransFileState> last;
        for (const TransFileState& state : recorder.fileStates) {
            if (state.fileName() == QStringLiteral("unlisted.bin")) {
                EXPECT_EQ(state.filePath(), QStringLiteral("/data/unlisted.bin"));
                EXPECT_EQ(state.fileSize(), 100 + ScriptedTransferCore::Files);
                EXPECT_EQ(state.state(), TransFileState::Done);
                last.insert(state.id(), state);
                continue;
            }
            const int at = recorder.fileList.indexOf(state);
            ASSERT_GE(at, 0) << state.id().toStdString();
            const TransFileState& listed = recorder.fileList.at(at);
            EXPECT_EQ(state.filePath(), listed.filePath());
            EXPECT_EQ(state.fileName(), listed.fileName());
            EXPECT_EQ(state.fileSize(), listed.fileSize());
            last.insert(state.id(), state);
        }
        ASSERT_EQ(last.size(), ScriptedTransferCore::Files + 1);
        for (const TransFileState& state : last) {
            EXPECT_EQ(state.state(), TransFileState::Done) << state.id().toStdString();
            EXPECT_EQ(state.transSize(), state.fileSize());
        }
    }
};

TEST_F(BridgeFileStatesTest, StatesRacingTheListFollowItWithItsNames)
{
    // The GUI thread takes the signals while the core still posts, and
    // again only once the core has ended.
    for (const bool guiMeanwhile : {true, false}) {
        SCOPED_TRACE(guiMeanwhile ? "GUI thread running" : "GUI thread after the end");
        SignalRecorder recorder;
        ScriptedUpload task(&recorder);
        if (guiMeanwhile)
            task.pauseAfterFirstState();
        task.start();
        if (guiMeanwhile) {
            ASSERT_TRUE(recorder.waitForCall("finish"));
        }
        task.join();
        QCoreApplication::sendPostedEvents();
        expectStatesOfTheList(recorder);
        EXPECT_EQ(recorder.offGuiThread(), 0);
    }
}

TEST_F(BridgeFileStatesTest, ARestartFreesTheFirstCoreTaskBeforeTheGuiThreadSawIt)
{
    SignalRecorder recorder;
    ScriptedUpload task(&recorder);
    task.start();
    task.join();
    task.start();
    task.join();
    QCoreApplication::sendPostedEvents();

    QStringList outline = recorder.calls();
    outline.erase(std::remove_if(outline.begin(), outline.end(),
                                 [](const QString& call) {
                                     return call.startsWith(QStringLiteral("filestate"));
                                 }),
                  outline.end());
    EXPECT_EQ(outline,
              (QStringList{"peer ", listCall(), "finish 257", "peer ", listCall(), "finish 257"}));
    expectScriptedList(recorder.fileList);
    // Each run's files, though the second run's may sit where the first
    // run's were, each with its names.
    int done = 0;
    for (const TransFileState& state : recorder.fileStates) {
        EXPECT_EQ(state.filePath(), QStringLiteral("/data/") + state.fileName());
        done += state.state() == TransFileState::Done ? 1 : 0;
    }
    EXPECT_EQ(done, 2 * (ScriptedTransferCore::Files + 1));
}

TEST_F(BridgeFileStatesTest, AnOutcomeRightAfterALongListFollowsIt)
{
    // The list goes out once its names are converted, and the outcome comes
    // well before that.
    SignalRecorder recorder;
    ScriptedUpload task(&recorder);
    task.endAfterList();
    task.start();
    task.join();
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(recorder.calls(), (QStringList{"peer ", listCall(), "finish 257"}));
    expectScriptedList(recorder.fileList);
}

TEST_F(BridgeFileStatesTest, TheListReachesTheReceiverOfADeletedTask)
{
    SignalRecorder recorder;
    auto task = std::make_unique<ScriptedUpload>(&recorder);
    task->start();
    task->join();
    task.reset();
    QCoreApplication::sendPostedEvents();

    // As the outcome does; the states went with the task.
    EXPECT_EQ(recorder.calls(), (QStringList{"peer ", listCall(), "finish 257"}));
    expectScriptedList(recorder.fileList);
}

TEST(CoreTextTest, WideNamesReadAsQtReadsThem)
{
    const std::wstring cases[] = {
        L"",
        L"plain.bin",
        L"/data/\u00e9t\u00e9/\u30d5\u30a1\u30a4\u30eb.txt",
        std::wstring(5000, L'x') + L"\uffff",
        // Beyond the Basic Multilingual Plane: two UTF-16 units.
        L"smile \U0001F600.png",
        // A byte order mark first is read as one; later, as a character.
        L"\ufeffmarked",
        std::wstring(1, wchar_t(0xfffe0000u)) + L"swapped",
        L"a\ufeffb",
        // A lone surrogate's code stays as it is.
        std::wstring(1, wchar_t(0xd800)) + L"x",
    };
    for (const std::wstring& text : cases) {
        const QString expected = QString::fromStdWString(text);
        const QString got = CoreText::fromWide(text);
        EXPECT_EQ(got, expected) << text.size();
        EXPECT_EQ(got.isNull(), expected.isNull());
    }
}

} // namespace
