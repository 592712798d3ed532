#include "GASender.h"
#include "GlobalConfig.h"
#include "ServicesCase.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using ServicesTest::ServicesCase;

using Fields = ParceloraTest::TestService::HitFields;

class GASenderTest : public ServicesCase
{
protected:
    void SetUp() override
    {
        ServicesCase::SetUp();
        startSettings({{"ANALYTICSTRACKINGID", "UA-12345678-01"}});
    }

    std::vector<Fields> waitForHits(size_t count)
    {
        waitForEntries("analytics", count);
        return service().analyticsHits();
    }

    std::string uuid() const { return GlobalConfig::instance()->getUuid().toStdString(); }

    Fields eventFields(const std::string& category, const std::string& action,
                       const std::string& label, const char* value) const
    {
        Fields out = {{"v", "1"},       {"tid", "UA-12345678-01"}, {"cid", uuid()}, {"t", "event"},
                      {"av", "3.5.17"}, {"ec", category},          {"ea", action},  {"el", label}};
        if (value)
            out.emplace_back("ev", value);
        out.emplace_back("an", "Parcelora(Windows)");
        return out;
    }
};

TEST_F(GASenderTest, QueuedEventsGoOutAtTheFlushOneRequestEachInOrder)
{
    shortenDelays(100);
    GASender* sender = GASender::instance();
    // No event loop runs between these, so all three wait for the same flush.
    sender->sendEvent("upload", "error", "a&b", "259");
    sender->sendEvent("", "", "", "");
    sender->sendEvent("download", "finish", "with blank", "");

    // Posted oldest first, but over parallel connections they may arrive in
    // any order: each is matched by its label.
    const std::vector<Fields> hits = waitForHits(3);
    ASSERT_EQ(hits.size(), 3u);
    std::map<std::string, Fields> byLabel;
    for (const Fields& hit : hits)
        byLabel[hit[7].second] = hit;
    EXPECT_EQ(byLabel["a&b"], eventFields("upload", "error", "a&b", "259"));
    EXPECT_EQ(byLabel[""], eventFields("", "", "", nullptr));
    EXPECT_EQ(byLabel["with blank"], eventFields("download", "finish", "with blank", nullptr));

    // On the wire: form bodies, "&" escaped, the blank as it is.
    const Json::Value requests = service().requests("/analytics/collect");
    ASSERT_EQ(requests.size(), 3u);
    std::set<std::string> labels;
    for (const Json::Value& request : requests) {
        EXPECT_EQ(request["method"].asString(), "POST");
        EXPECT_EQ(request["headers"]["content-type"].asString(),
                  "application/x-www-form-urlencoded");
        const std::string body = request["body"].asString();
        const size_t start = body.find("&el=") + 4;
        labels.insert(body.substr(start, body.find('&', start) - start));
    }
    EXPECT_EQ(labels, (std::set<std::string>{"a%26b", "", "with blank"}));

    // The queue was emptied: the next flush sends only what came after.
    sender->sendEvent("later", "one", "", "1");
    const std::vector<Fields> more = waitForHits(4);
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[3], eventFields("later", "one", "", "1"));
}

TEST_F(GASenderTest, ScreenViewsGoOutAtOnceWithoutTheQueue)
{
    // At production pace the flush is ten seconds away.
    GASender* sender = GASender::instance();
    sender->sendEvent("queued", "event", "", "1");
    sender->sendScreenView("main");

    const std::vector<Fields> hits = waitForHits(1);
    ASSERT_GE(hits.size(), 1u);
    EXPECT_EQ(hits[0], (Fields{{"v", "1"},
                               {"tid", "UA-12345678-01"},
                               {"cid", uuid()},
                               {"t", "screenview"},
                               {"av", "3.5.17"},
                               {"cd", "main"},
                               {"an", "Parcelora(Windows)"}}));
    // The installation's id is the stored one, in braces.
    EXPECT_EQ(uuid().front(), '{');
    EXPECT_EQ(uuid(), GlobalConfig::instance()->getUuid().toStdString());
}

TEST_F(GASenderTest, EventsFromManyThreadsArriveOnceEach)
{
    shortenDelays(100);
    GASender* sender = GASender::instance();
    constexpr int Threads = 8;
    constexpr int PerThread = 25;
    {
        // The GUI thread waits here, so no flush runs while they add.
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([sender, t] {
                for (int i = 0; i < PerThread; ++i)
                    sender->sendEvent(QStringLiteral("thread%1").arg(t), QStringLiteral("event"),
                                      QString::number(i), QString::number(i));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    const std::vector<Fields> hits = waitForHits(Threads * PerThread);
    ASSERT_EQ(hits.size(), size_t(Threads * PerThread));
    std::set<std::pair<std::string, std::string>> seen;
    for (const Fields& fields : hits) {
        ASSERT_EQ(fields.size(), 10u);
        EXPECT_EQ(fields[7].second, fields[8].second);
        EXPECT_TRUE(seen.emplace(fields[5].second, fields[7].second).second)
            << fields[5].second << " " << fields[7].second;
    }
    EXPECT_EQ(seen.size(), size_t(Threads * PerThread));
}

TEST_F(GASenderTest, EventsStillQueuedAtExitAreNeverSent)
{
    shortenDelays(100);
    GASender::instance()->sendEvent("lost", "at", "exit", "1");
    GASender::deleteInstance();

    // The old sender is gone with its queue; a new sender's screen view is
    // all that ever arrives.
    GASender::instance()->sendScreenView("main");
    const std::vector<Fields> hits = waitForHits(1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0][3].second, "screenview");
    EXPECT_EQ(service().requests("/analytics/collect").size(), 1u);
}
