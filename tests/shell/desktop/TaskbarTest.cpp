// The task bar progress over all running transfers, on a fake indicator and
// on the launcher entry's signal as a dock receives it; the wheel broadcast.
#include "LauncherEntryProgress.h"
#include "PrivateBus.h"
#include "TaskbarProgress.h"
#include "TaskbarRecorder.h"
#include "TestDelays.h"
#include "WaitUntil.h"
#include "WheelEventSender.h"
#include "WinTaskBar.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <climits>

using ParceloraTest::TestDelays;
using ShellTest::PrivateBus;

namespace {

// 2^30, used to build byte counts beyond 32 bits.
constexpr qint64 GiB = qint64(1) << 30;

class WinTaskBarTest : public ::testing::Test
{
protected:
    void SetUp() override { m_recorder = std::make_unique<TaskbarRecorder>(); }
    void TearDown() override
    {
        // The bar goes before the recorder, since its indicator is a fake that writes into the
        // recorder's State.
        WinTaskBar::deleteInstance();
        m_recorder.reset();
    }

    // The indicator is set up from the event loop, as at start-up.
    WinTaskBar* started()
    {
        WinTaskBar* bar = WinTaskBar::instance();
        bar->init();
        EXPECT_TRUE(ParceloraTest::waitUntil([this] {
            QCoreApplication::processEvents();
            return state().created == 1;
        }));
        return bar;
    }

    std::unique_ptr<TaskbarRecorder> m_recorder;
    TaskbarRecorder::State& state() { return m_recorder->state; }
};

TEST_F(WinTaskBarTest, StartsHiddenAtZeroOfAHundred)
{
    started();
    EXPECT_FALSE(state().visible);
    EXPECT_EQ(state().minimum, 0);
    EXPECT_EQ(state().maximum, 100);
    EXPECT_EQ(state().value, 0);
    // A second start does not make a second indicator.
    WinTaskBar::instance()->initCore();
    EXPECT_EQ(state().created, 1);
}

TEST_F(WinTaskBarTest, ShowsDoneOfTotalOverAllTransfers)
{
    struct Entry
    {
        const char* key;
        qint64 done;
        qint64 total;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        bool visible;
        int value;
    };
    // value is 100 * total done / total of all transfers, truncated. For example, "two transfers"
    // gives 100 * 200 / 400 = 50 and "truncated" gives 200 / 3 = 66. Each case shows the bar only
    // when both sums are above zero. With 2^61 + 2^61 done of 2^62, 100 * done would not fit in 64
    // bits, yet the value is 100. 2^40 done of 1 is clamped to INT_MAX.
    const Case cases[] = {
        {"one transfer", {{"a", 50, 200}}, true, 25},
        {"two transfers", {{"a", 50, 200}, {"b", 150, 200}}, true, 50},
        {"nothing done yet", {{"a", 0, 0}}, false, 0},
        {"a total but nothing done", {{"a", 0, 0}, {"b", 0, 500}}, false, 0},
        {"done without a total", {{"a", 10, 0}}, false, 0},
        {"truncated", {{"a", 2, 3}}, true, 66},
        {"past 4 GiB", {{"a", 3 * GiB, 6 * GiB}}, true, 50},
        {"counts whose product with 100 leaves 64 bits",
         {{"a", qint64(1) << 61, qint64(1) << 62}, {"b", qint64(1) << 61, 0}},
         true,
         100},
        // More done than in total is passed on; the indicator ignores it.
        {"beyond the range", {{"a", 300, 200}}, true, 150},
        {"beyond an int", {{"a", qint64(1) << 40, 1}}, true, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WinTaskBar* bar = started();
        for (const Entry& e : c.entries) {
            bar->addTask(e.key);
            bar->setProgress(e.key, e.done, e.total);
        }
        EXPECT_EQ(state().visible, c.visible);
        EXPECT_EQ(state().value, c.value);
        // A new recorder and bar for each case, so created counts from zero again.
        TearDown();
        SetUp();
    }
}

TEST_F(WinTaskBarTest, EntriesComeAndGo)
{
    WinTaskBar* bar = started();
    bar->addTask("a");
    bar->setProgress("a", 50, 100);
    bar->addTask("b");
    bar->setProgress("b", 50, 100);
    EXPECT_EQ(state().value, 50);

    // Adding a key again starts it over.
    bar->addTask("a");
    EXPECT_EQ(bar->totals(), qMakePair(qint64(50), qint64(100)));
    EXPECT_EQ(state().value, 50);

    // A key never added, or gone, changes nothing.
    const int calls = state().calls;
    bar->setProgress("never", 1, 2);
    bar->removeTask("never");
    bar->removeTask("a");
    const int afterRemove = state().calls;
    bar->setProgress("a", 10, 10);
    bar->removeTask("a");
    EXPECT_EQ(state().calls, afterRemove);
    EXPECT_GT(afterRemove, calls);
    EXPECT_EQ(bar->totals(), qMakePair(qint64(50), qint64(100)));

    bar->removeTask("b");
    // With the last task gone the bar is hidden and the value is reset to 0.
    EXPECT_FALSE(state().visible);
    EXPECT_EQ(state().value, 0);
}

TEST_F(WinTaskBarTest, ChangesBeforeTheIndicatorExistsShowWithTheNextOne)
{
    // Tasks are counted before any indicator exists. The indicator made later starts hidden and
    // shows those totals on the next progress change (20 of 100).
    WinTaskBar* bar = WinTaskBar::instance();
    bar->addTask("a");
    bar->setProgress("a", 10, 100);
    EXPECT_EQ(state().created, 0);
    EXPECT_EQ(bar->totals(), qMakePair(qint64(10), qint64(100)));

    started();
    EXPECT_FALSE(state().visible);
    bar->setProgress("a", 20, 100);
    EXPECT_TRUE(state().visible);
    EXPECT_EQ(state().value, 20);
}

// Records the launcher entry's Update signals as a dock receives them.
class LauncherEntryListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString appUri;
        double progress;
        bool visible;
    };
    QList<Update> updates;

public slots:
    // progress and progress-visible are read from the signal's property map, and a missing key
    // reads as 0.0 or false. recorded lets a QSignalSpy wait for each update.
    void record(const QString& appUri, const QVariantMap& properties)
    {
        updates.append({appUri, properties.value("progress").toDouble(),
                        properties.value("progress-visible").toBool()});
        emit recorded();
    }

signals:
    void recorded();
};

TEST(LauncherEntryProgressTest, ADockSeesTheProgressOfTheProgramsEntry)
{
    // Separate connections for the dock and the program on a private bus, so each update really
    // crosses the bus.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    LauncherEntryListener dock;
    QDBusConnection dockBus = bus.connect("dock");
    // An empty service and path match the launcher entry signal from any sender and object.
    ASSERT_TRUE(dockBus.connect(QString(), QString(), LauncherEntryProgress::Interface,
                                LauncherEntryProgress::Signal, &dock,
                                SLOT(record(QString, QVariantMap))));
    QDBusConnection programBus = bus.connect("program");
    // The program's indicator is the real launcher entry, sending over the program's connection.
    TaskbarProgress::installFactory([&programBus] {
        return std::make_unique<LauncherEntryProgress>(programBus, LauncherEntryProgress::AppUri);
    });

    WinTaskBar* bar = WinTaskBar::instance();
    bar->initCore();
    bar->addTask("a");
    bar->setProgress("a", 50, 200);
    bar->setProgress("a", 51, 200);  // still 25: nothing new to say
    bar->setProgress("a", 300, 200); // out of range: ignored
    bar->setProgress("a", 200, 200);
    bar->removeTask("a");

    QSignalSpy recorded(&dock, &LauncherEntryListener::recorded);
    // Hidden again, the indicator's value matters to no one: the dock hears
    // of the hiding alone. The next showing comes with its value.
    bar->addTask("b");
    bar->setProgress("b", 1, 4);

    // Trace: initCore reports hidden at 0. 50 of 200 sends 0.25, shown. 51 and 300 send nothing.
    // 200 of 200 sends 1.0. Removing the task hides the bar with 1.0 unchanged. Task b then shows
    // 0.25.
    const std::vector<std::pair<double, bool>> expected = {
        {0.0, false}, {0.25, true}, {1.0, true}, {1.0, false}, {0.25, true}};
    // Waits until all five updates arrive or one wait times out. The ASSERT below then reports a
    // shortfall.
    while (dock.updates.size() < int(expected.size()) &&
           recorded.wait(int(TestDelays::Deadline.count()))) {
    }
    ASSERT_EQ(dock.updates.size(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dock.updates[i].appUri, "application://parcelora.desktop");
        EXPECT_DOUBLE_EQ(dock.updates[i].progress, expected[i].first);
        EXPECT_EQ(dock.updates[i].visible, expected[i].second);
    }

    // This test installed its own factory outside any fixture, so it clears the bar and the
    // factory itself.
    WinTaskBar::deleteInstance();
    TaskbarProgress::installFactory({});
}

TEST(LauncherEntryProgressTest, WithoutASessionBusNothingIsSent)
{
    // The path does not exist, so the connection never connects. The test passes if the indicator
    // calls below return at all.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"));
    LauncherEntryProgress progress(none, LauncherEntryProgress::AppUri);
    progress.setRange(0, 100);
    progress.setVisible(true);
    progress.setValue(40);
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(WheelEventSenderTest, EveryWheelEventReachesEveryListenerOnce)
{
    WheelEventSender* sender = WheelEventSender::instance();
    // Two spies on the same signal each see both notifications.
    QSignalSpy first(sender, &WheelEventSender::sendWheel);
    QSignalSpy second(sender, &WheelEventSender::sendWheel);
    sender->notifyWheel();
    sender->notifyWheel();
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(second.count(), 2);

    // A fresh sender starts without the old listeners.
    WheelEventSender::deleteInstance();
    QSignalSpy fresh(WheelEventSender::instance(), &WheelEventSender::sendWheel);
    WheelEventSender::instance()->notifyWheel();
    EXPECT_EQ(fresh.count(), 1);
    WheelEventSender::deleteInstance();
}

} // namespace

#include "TaskbarTest.moc"
