// The answers to the machine's wake and the session's end, driven through
// fakes of the two stand-ins; logind's signal on a bus of the test's own.
#include "NativeEventFilter.h"
#include "LogindPowerEvents.h"
#include "PowerEvents.h"
#include "PrivateBus.h"
#include "SessionEndQuery.h"
#include "TestDelays.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using ShellTest::PrivateBus;

namespace {

class FakePowerEvents : public PowerEvents
{
public:
    void wake() { emit resumed(); }
};

class FakeSessionEnd : public SessionEndQuery
{
public:
    // The session asks; true when it may end.
    bool query() { return ask(); }
};

struct Filter
{
    Filter()
    {
        auto powerEvents = std::make_unique<FakePowerEvents>();
        auto sessionEnd = std::make_unique<FakeSessionEnd>();
        power = powerEvents.get();
        session = sessionEnd.get();
        filter = std::make_unique<NativeEventFilter>(std::move(powerEvents), std::move(sessionEnd));
    }

    FakePowerEvents* power;
    FakeSessionEnd* session;
    std::unique_ptr<NativeEventFilter> filter;
};

TEST(NativeEventFilterTest, WakingFromSleepRestartsTheListenerEachTime)
{
    Filter f;
    QSignalSpy resumed(f.filter.get(), &NativeEventFilter::sendSigResumed);
    QSignalSpy shown(f.filter.get(), &NativeEventFilter::sendSigShowAndActivate);
    f.power->wake();
    f.power->wake();
    EXPECT_EQ(resumed.count(), 2);
    EXPECT_EQ(shown.count(), 0);
}

TEST(NativeEventFilterTest, NativeMessagesPassUnfiltered)
{
    Filter f;
    long result = 7;
    int message = 0;
    for (const char* type : {"xcb_generic_event_t", "windows_generic_MSG", ""})
        EXPECT_FALSE(f.filter->nativeEventFilter(type, &message, &result)) << type;
    EXPECT_EQ(result, 7);
}

TEST(NativeEventFilterTest, TheSessionEndsOnlyOnceTheUserLetsTheProgramGo)
{
    struct Step
    {
        int answer;    // what the user answers, when asked
        bool asked;    // whether the question comes
        bool mayEnd;   // what the session is told
        bool stopsAll; // whether the transfers are stopped and the program closes
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"no transfer runs",
         {{NativeEventFilter::NoTransferRuns, true, true, false}, {0, false, true, false}}},
        {"the user agrees to cancel",
         {{NativeEventFilter::CancelAgreed, true, false, true}, {0, false, true, false}}},
        {"the user declines, then agrees",
         {{NativeEventFilter::CancelDeclined, true, false, false},
          {NativeEventFilter::CancelDeclined, true, false, false},
          {NativeEventFilter::CancelAgreed, true, false, true},
          {0, false, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Filter f;
        QSignalSpy shown(f.filter.get(), &NativeEventFilter::sendSigShowAndActivate);
        QSignalSpy stopped(f.filter.get(), &NativeEventFilter::sendSigStopAllAndClose);
        int answer = 0;
        int questions = 0;
        f.filter->setTransferQuestion([&] {
            ++questions;
            return answer;
        });
        int expectedQuestions = 0;
        int expectedStops = 0;
        for (const Step& step : c.steps) {
            answer = step.answer;
            expectedQuestions += step.asked;
            expectedStops += step.stopsAll;
            EXPECT_EQ(f.session->query(), step.mayEnd);
            EXPECT_EQ(questions, expectedQuestions);
            // The window comes forward with every question, also when no
            // transfer runs.
            EXPECT_EQ(shown.count(), expectedQuestions);
            EXPECT_EQ(stopped.count(), expectedStops);
        }
    }
}

TEST(NativeEventFilterTest, WithoutAQuestionTheSessionMayEnd)
{
    Filter f;
    EXPECT_TRUE(f.session->query());
    EXPECT_TRUE(f.filter->isAnswered());
}

// logind as the system bus shows it: the owner of its name sends
// PrepareForSleep on its manager object.
void sendPrepareForSleep(QDBusConnection& bus, bool start)
{
    QDBusMessage message = QDBusMessage::createSignal(
        LogindPowerEvents::Path, LogindPowerEvents::Interface, LogindPowerEvents::Signal);
    message << start;
    ASSERT_TRUE(bus.send(message));
    // A round trip: the bus has passed the signal on before anything later.
    ASSERT_TRUE(bus.interface()->isServiceRegistered(bus.baseService()).value());
}

TEST(LogindPowerEventsTest, OnlyLogindsWakeSignalCounts)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect("logind");
    ASSERT_TRUE(logind.registerService(LogindPowerEvents::Service));
    QDBusConnection impostor = bus.connect("impostor");
    ASSERT_TRUE(impostor.isConnected());

    LogindPowerEvents events(bus.connect("program"));
    ASSERT_TRUE(events.isWatching());
    QSignalSpy resumed(&events, &PowerEvents::resumed);

    sendPrepareForSleep(impostor, false);
    sendPrepareForSleep(logind, true);
    sendPrepareForSleep(logind, false);
    ASSERT_TRUE(resumed.wait(int(ParceloraTest::TestDelays::Deadline.count())));
    // Going to sleep and a wake claimed by another sender count for nothing;
    // they reached the program before logind's wake.
    EXPECT_EQ(resumed.count(), 1);
}

TEST(LogindPowerEventsTest, WithoutABusNothingHappens)
{
    LogindPowerEvents events(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")));
    EXPECT_FALSE(events.isWatching());
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

} // namespace
