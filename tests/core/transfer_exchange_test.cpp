// One side's state exchange with a transfer server, against scripted answers
// of the service double: what the request carries and how an answer is read.
#include "TestEnvironment.h"
#include "TestService.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/transfer/FileEntryReader.h"
#include "velkaro/transfer/TransferInfo.h"
#include "velkaro/transport/ActiveHttp.h"
#include "velkaro/transport/ActiveMultiHttp.h"
#include "velkaro/transport/PassiveHttp.h"
#include "velkaro/transport/PassiveMultiHttp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using namespace Velkaro;
using ParceloraTest::TestService;

namespace {

// Fixture that scripts answers on a TestService double and gives each TransferInfo a credential
// holding both a device secret and an access token, so tests can see which of the two authorises a
// request.
class TransferExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Delays are divided by 10 so the retries and holds inside an exchange run quickly; the
        // divisor is global, so TearDown sets it back to 1 and later tests are not affected.
        Delays::setDivisor(10);
        credential.setDevice("dev-1", "secret-1");
        credential.setAccessToken("token-never-sent");
    }
    void TearDown() override { Delays::setDivisor(1); }

    // Scripts one answer body for the next exchange at path.
    void answer(const Json::Value& body, const std::string& path = "/ts/send")
    {
        // The double takes, per path, a list of scripted entries with the answer under "body";
        // this scripts a list of one such entry.
        Json::Value list(Json::arrayValue);
        Json::Value entry(Json::objectValue);
        entry["body"] = body;
        list.append(entry);
        service.script(path, list);
    }

    // Parses the body text of the newest recorded request at path, so at least one request must
    // have been recorded; text that does not parse leaves a null value, which fails the member
    // checks that follow.
    Json::Value lastRequest(const std::string& path = "/ts/send")
    {
        const Json::Value all = service.requests(path);
        Json::Value body;
        Json::Reader().parse(all[all.size() - 1]["body"].asString(), body);
        return body;
    }

    // Exchanges go to the double's base URL plus the path, so every request lands where answer()
    // scripted it.
    std::string url(const std::string& path = "/ts/send") { return service.baseUrl() + path; }

    TestService service;
    DeviceCredential credential;
};

// Builds one file of an answer with a fixed time of 7; a null "sent" leaves the member out, which
// lets tests cover a missing value as well as explicit ones.
Json::Value fileAnswer(const std::string& name, std::uint64_t size, const Json::Value& sent,
                       const std::string& fileUrl)
{
    Json::Value file(Json::objectValue);
    file["name"] = name;
    file["size"] = Json::UInt64(size);
    file["time"] = 7;
    file["url"] = fileUrl;
    if (!sent.isNull())
        file["sent"] = sent;
    return file;
}

} // namespace

TEST_F(TransferExchangeTest, RequestCarriesOnlyWhatThereIs)
{
    // With an empty key and an empty entry list, the request leaves out "key" and "file"; with
    // nothing blacklisted it leaves out "black_list", and with false it has no "mode".
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    Json::Value reply(Json::objectValue);
    reply["state"] = "query";
    answer(reply);
    EXPECT_EQ(info.exchangeState(url(), L"", "query", {}), "query");

    Json::Value sent = lastRequest();
    EXPECT_EQ(sent["state"], "query");
    // "parallel_transfer" is asked for even on a plain query, and "listen_port" is always present.
    EXPECT_TRUE(sent["parallel_transfer"].asBool());
    EXPECT_FALSE(sent.isMember("key"));
    EXPECT_FALSE(sent.isMember("file"));
    EXPECT_FALSE(sent.isMember("black_list"));
    EXPECT_FALSE(sent.isMember("mode"));
    EXPECT_TRUE(sent.isMember("listen_port"));

    // The device alone authorises, never the token; no API key goes along.
    const Json::Value recorded = service.requests("/ts/send");
    const Json::Value& headers = recorded[recorded.size() - 1]["headers"];
    EXPECT_EQ(headers["authorization"].asString(), "Basic ZGV2LTE6c2VjcmV0LTE");
    EXPECT_FALSE(headers.isMember("velkaro-key"));

    // A direct record sends "mode":"direct"; of its three blacklisted addresses only the two with
    // a host go out, each cut to host[:port], while "not a url" is dropped.
    TransferInfo direct(true);
    direct.setTaskCredential(&credential);
    direct.addToBlackList("http://10.1.2.3:8080/parcelora/x");
    direct.addToBlackList("http://host.example/y");
    direct.addToBlackList("not a url");
    answer(reply);
    // The second entry has an empty name: it keeps its place in "file" but has no "name", so the
    // list still has 2 items.
    direct.exchangeState(url(), L"042917", "transfer",
                         {{L"Photos/\u00e9t\u00e9.jpg", 12, 34}, {L"", 0, 0}});
    sent = lastRequest();
    EXPECT_EQ(sent["key"], "042917");
    EXPECT_EQ(sent["mode"], "direct");
    ASSERT_EQ(sent["file"].size(), 2u);
    // The wide-character name is sent as its UTF-8 bytes.
    EXPECT_EQ(sent["file"][0]["name"], "Photos/\xC3\xA9t\xC3\xA9.jpg");
    EXPECT_EQ(sent["file"][0]["size"].asUInt64(), 12u);
    EXPECT_EQ(sent["file"][0]["time"].asInt(), 34);
    EXPECT_FALSE(sent["file"][1].isMember("name"));
    ASSERT_EQ(sent["black_list"].size(), 2u);
    EXPECT_EQ(sent["black_list"][0], "10.1.2.3:8080");
    EXPECT_EQ(sent["black_list"][1], "host.example");
}

TEST_F(TransferExchangeTest, AnswerSelectsFilesTransportAndRelay)
{
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    Json::Value reply(Json::objectValue);
    reply["state"] = "transfer";
    reply["passive"] = false;
    reply["parallel_transfer"] = true;
    reply["parallel_number"] = 3;
    reply["peer_device_id"] = "peer-9";
    // The three files carry "sent" values of -1, missing and 4; both -1 and missing are read as 0,
    // and only 4 is kept.
    reply["file"].append(fileAnswer("a", 10, -1, "http://{SERVER_IP}/relay/t/0"));
    reply["file"].append(fileAnswer("b", 10, Json::Value(), "http://{SERVER_IP}/relay/t/1"));
    reply["file"].append(fileAnswer("c", 10, 4, "http://{SERVER_IP}/relay/t/2"));
    answer(reply);
    ASSERT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "transfer");

    const auto files = info.files();
    ASSERT_EQ(files.size(), 3u);
    const std::string host = service.baseUrl().substr(7);
    EXPECT_EQ(files[0].url, "http://" + host + "/relay/t/0");
    EXPECT_EQ(files[0].sent, 0u);
    EXPECT_EQ(files[1].sent, 0u);
    EXPECT_EQ(files[2].sent, 4u);
    EXPECT_TRUE(info.isServerRelay());
    EXPECT_EQ(info.parallelNumber(), 3);
    EXPECT_EQ(info.peerDeviceId(), "peer-9");
    // "passive" false together with "parallel_transfer" true selects the active multi-stream
    // transport.
    EXPECT_NE(dynamic_cast<ActiveMultiHttp*>(info.transport()), nullptr);

    // A file is complete only once this record saw it end.
    reply["file"][1]["sent"] = 10;
    // The second answer reports file b fully sent, 10 of 10, but isComplete stays false until
    // markFileDone names that file by its URL.
    reply.removeMember("parallel_transfer");
    reply.removeMember("peer_device_id");
    answer(reply);
    info.exchangeState(url(), L"1", "transfer", {});
    EXPECT_FALSE(info.files()[1].isComplete());
    info.markFileDone(info.files()[1].url);
    EXPECT_TRUE(info.files()[1].isComplete());
    // Without "parallel_transfer" the next transport is a single stream.
    EXPECT_NE(dynamic_cast<ActiveHttp*>(info.transport()), nullptr);
    // A missing "peer_device_id" keeps the id from the earlier answer.
    EXPECT_EQ(info.peerDeviceId(), "peer-9");

    // With "passive" true the choice turns to PassiveHttp, or to PassiveMultiHttp once
    // "parallel_transfer" is back: two flags, four transports.
    reply["passive"] = true;
    answer(reply);
    info.exchangeState(url(), L"1", "transfer", {});
    EXPECT_NE(dynamic_cast<PassiveHttp*>(info.transport()), nullptr);
    reply["parallel_transfer"] = true;
    answer(reply);
    info.exchangeState(url(), L"1", "transfer", {});
    EXPECT_NE(dynamic_cast<PassiveMultiHttp*>(info.transport()), nullptr);

    // A "complete" answer has no file list; neither the transport nor the files or their done
    // marks are cleared by it.
    Json::Value done(Json::objectValue);
    done["state"] = "complete";
    answer(done);
    EXPECT_EQ(info.exchangeState(url(), L"1", "complete", {}), "complete");
    EXPECT_NE(info.transport(), nullptr);
    // Files survive an answer without a list; their done marks too.
    EXPECT_TRUE(info.files()[1].isComplete());
}

TEST_F(TransferExchangeTest, PeerFailedOnlyWhenFailAnswersAnotherState)
{
    // Each case gives the state sent, the state answered and whether the peer is blamed: a "fail"
    // answer blames the peer only when this side sent another state, and "cancel" never does.
    struct Case
    {
        const char* sent;
        const char* answered;
        bool peerFailed;
    };
    for (const Case& c : {Case{"fail", "fail", false}, Case{"complete", "fail", true},
                          Case{"transfer", "fail", true}, Case{"transfer", "cancel", false}}) {
        TransferInfo info(false);
        info.setTaskCredential(&credential);
        Json::Value reply(Json::objectValue);
        reply["state"] = c.answered;
        answer(reply);
        EXPECT_EQ(info.exchangeState(url(), L"1", c.sent, {}), c.answered);
        EXPECT_EQ(info.isPeerFailed(), c.peerFailed) << c.sent << " -> " << c.answered;
    }
}

TEST_F(TransferExchangeTest, NoUsableAnswerCountsAsFail)
{
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    Json::Value list(Json::arrayValue);
    Json::Value refused(Json::objectValue);
    refused["status"] = 503;
    list.append(refused);
    // A 503 status with no body is no usable answer; exchangeState returns "fail" rather than
    // throwing once its tries are used up.
    service.script("/ts/send", list, "", true);
    EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "fail");
    // Three tries, then the answer "fail"; the peer is not blamed.
    EXPECT_EQ(service.requests("/ts/send").size(), 3u);
    EXPECT_FALSE(info.isPeerFailed());
}

TEST_F(TransferExchangeTest, CanceledRecordStillSaysCancel)
{
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    // Canceling before any exchange makes a later "transfer" exchange return "fail" without a
    // single request going out.
    info.cancel();
    // Any other exchange of a canceled record is given up at once...
    EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "fail");
    EXPECT_EQ(service.requests("/ts/send").size(), 0u);
    // ...but the server always hears the cancel.
    Json::Value reply(Json::objectValue);
    reply["state"] = "cancel";
    answer(reply);
    EXPECT_EQ(info.exchangeState(url(), L"1", "cancel", {}), "cancel");
    EXPECT_EQ(lastRequest()["state"], "cancel");
    // Saying so takes nothing back.
    EXPECT_TRUE(info.isCanceled());
}

TEST_F(TransferExchangeTest, TheCancelToASilentServerEndsByItsOwnShortLimitOrAtTheNextCancel)
{
    // The delays of a user's machine: any other exchange may be held for a
    // quarter of an hour.
    Delays::setDivisor(1);
    Json::Value held(Json::arrayValue);
    held.append(Json::Value(Json::objectValue));
    held[0]["hold"] = true;
    service.script("/ts/send", held, "", true);
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    // Runs the cancel exchange on another thread so this thread can time it against CloseBound and
    // cancel while it waits.
    const auto sayCancel = [&] {
        return std::async(std::launch::async,
                          [&] { return info.exchangeState(url(), L"1", "cancel", {}); });
    };

    // Canceled by the user, and again by a program that stops hard before
    // the cancel went out.
    info.cancel();
    // Both cancels come before the exchange starts; the cancel is still sent once (one recorded
    // request) and ends by its own short limit, returning "fail".
    info.cancel();
    auto farewell = sayCancel();
    const bool ended =
        farewell.wait_for(ParceloraTest::TestDelays::CloseBound) == std::future_status::ready;
    // A future from std::async waits for its task when destroyed, so without this extra cancel a
    // failed ASSERT would block for as long as the server held the request.
    if (!ended)
        info.cancel();
    ASSERT_TRUE(ended) << "the cancel waited for the server";
    EXPECT_EQ(farewell.get(), "fail");
    EXPECT_EQ(service.requests("/ts/send").size(), 1u);
    EXPECT_TRUE(info.isCanceled());

    // A cancel that comes while the server holds it ends it at once.
    auto cut = sayCancel();
    // Waiting until the second request reaches the double makes sure the cancel below cuts a held
    // exchange, not one yet to start.
    ASSERT_TRUE(service.waitForRequests("/ts/send", 2));
    info.cancel();
    EXPECT_EQ(cut.get(), "fail");
    EXPECT_TRUE(info.isCanceled());
}

TEST(TransferAddress, HostAndPort)
{
    // Scheme and path are stripped and a port is kept; IPv6 brackets stay, and text with no host
    // gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:8123/transfer/ts1/send", "127.0.0.1:8123"},
        {"https://relay.example/x", "relay.example"},
        {"http://[::1]:9000/x", "[::1]:9000"},
        {"http://[::1]/x", "[::1]"},
        {"no host at all", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(TransferInfo::hostAndPort(url), expected) << url;
}

TEST_F(TransferExchangeTest, AFileSizeThatIsNoWholeNumberMakesTheAnswerAProtocolError)
{
    const struct
    {
        const char* name;
        Json::Value size;
    } cases[] = {
        {"negative", Json::Value(-1)},
        {"text", Json::Value("12")},
        {"fraction", Json::Value(1.5)},
        {"above 2^63-1", Json::Value(Json::UInt64(9223372036854775808ull))},
        {"far too large", Json::Value(1e30)},
        {"true", Json::Value(true)},
        {"missing", Json::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferInfo info(false);
        info.setTaskCredential(&credential);
        Json::Value reply(Json::objectValue);
        reply["state"] = "transfer";
        reply["file"].append(fileAnswer("good", 10, 0, "http://127.0.0.1:1/0"));
        reply["file"].append(fileAnswer("bad", 10, 0, "http://127.0.0.1:1/1"));
        // A null size stands for the case where the member is removed rather than set to null.
        if (c.size.isNull())
            reply["file"][1].removeMember("size");
        else
            reply["file"][1]["size"] = c.size;
        answer(reply);
        EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "fail");
        EXPECT_TRUE(info.isWrongProtocol());
        // Nothing of the answer is taken: no files, no transport.
        EXPECT_FALSE(info.answeredFiles());
        EXPECT_TRUE(info.files().empty());
        EXPECT_FALSE(info.hasTransport());
        EXPECT_FALSE(info.isPeerFailed());
    }

    // Every whole number from 0 to 2^63-1 is a size, also written as a
    // number with a fraction part of 0.
    TransferInfo info(false);
    info.setTaskCredential(&credential);
    Json::Value reply(Json::objectValue);
    reply["state"] = "transfer";
    reply["file"].append(fileAnswer("zero", 0, 0, "http://127.0.0.1:1/0"));
    reply["file"].append(fileAnswer("largest", 9223372036854775807ull, 0, "http://127.0.0.1:1/1"));
    reply["file"].append(fileAnswer("float", 0, 0, "http://127.0.0.1:1/2"));
    // 4096.0 has a fraction part of 0, so it is read as the size 4096.
    reply["file"][2]["size"] = 4096.0;
    answer(reply);
    EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "transfer");
    EXPECT_FALSE(info.isWrongProtocol());
    ASSERT_EQ(info.files().size(), 3u);
    EXPECT_EQ(info.files()[1].size, 9223372036854775807ull);
    EXPECT_EQ(info.files()[2].size, 4096u);
}

TEST_F(TransferExchangeTest, AnExchangeHeldPastItsBudgetIsSentAgainWithoutCountingAsATry)
{
    // The hold budget is under a second here; the first three answers come
    // much later, so each is given up and the exchange sent again.
    Delays::setDivisor(1000);
    Json::Value list(Json::arrayValue);
    Json::Value held(Json::objectValue);
    held["delay_ms"] = 20000;
    held["body"]["state"] = "fail";
    for (int i = 0; i < 3; ++i)
        list.append(held);
    Json::Value prompt(Json::objectValue);
    prompt["body"]["state"] = "transfer";
    list.append(prompt);
    service.script("/ts/send", list);

    TransferInfo info(false);
    info.setTaskCredential(&credential);
    EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", {}), "transfer");
    // Four requests and a "transfer" result: had the three held sends counted as tries, the
    // three-try limit seen in NoUsableAnswerCountsAsFail would have ended with "fail" before the
    // fourth.
    EXPECT_EQ(service.requests("/ts/send").size(), 4u);
}

TEST_F(TransferExchangeTest, LongListsReadAndWriteTheSameWhetherOrNotALineIsLogged)
{
    // Without log lines the lists stay out of the JSON trees; with them they
    // are part of the logged text. Both ways mean the same exchange.
    Json::Value reply(Json::objectValue);
    reply["state"] = "transfer";
    // A nested member also named "file" must not be taken for the file list.
    reply["note"]["file"] = "a nested member of the same name";
    reply["file"].append(
        fileAnswer("Photos/\u00e9t\u00e9 \"1\".jpg", 12, 3, "http://{SERVER_IP}/relay/t/0"));
    // A "sent" of -4 is read as 0, as -1 was before.
    reply["file"].append(fileAnswer("back\\slash\ttab", 0, -4, "http://127.0.0.1:1/1"));
    Json::Value odd = fileAnswer("odd", 7, Json::Value(), "http://127.0.0.1:1/2");
    // A nested list holding bracket characters in a string keeps this entry from being read as a
    // flat one.
    odd["extra"]["list"].append("]}{[");
    reply["file"].append(odd);
    // Members of other types than expected, numbers beyond their range, a
    // size written with a fraction, a character beyond the first plane.
    Json::Value strange = fileAnswer("\xE6\x97\xA5 box", 0, 1, "http://127.0.0.1:1/3");
    strange["size"] = 4096.0;
    // 2^40 does not fit the time field and is read as 0; the numeric url is read as the text
    // "12345", and the extra bool is ignored.
    strange["time"] = Json::Int64(1) << 40;
    strange["url"] = 12345;
    strange["flag"] = true;
    reply["file"].append(strange);
    // The third entry has an empty name and goes out without "name", so three entries are sent.
    const std::vector<TransferInfo::FileEntry> entries = {
        {L"Photos/\u00e9t\u00e9 \"1\".jpg", 5, 11}, {L"back\\slash\ttab", 0, 0}, {L"", 9, 1}};

    std::vector<std::vector<TransferInfo::RemoteFile>> seen;
    std::vector<Json::Value> sent;
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "logged" : "not logged");
        if (logged)
            BaseTask::setLogHandlers([](int, const char*) {}, nullptr);
        TransferInfo info(false);
        info.setTaskCredential(&credential);
        answer(reply);
        EXPECT_EQ(info.exchangeState(url(), L"1", "transfer", entries), "transfer");
        BaseTask::setLogHandlers(nullptr, nullptr);
        seen.push_back(info.files());
        sent.push_back(lastRequest()["file"]);
        EXPECT_TRUE(info.isServerRelay());
    }
    // Both runs must send the same file list and read the same four files field by field.
    EXPECT_EQ(sent[0], sent[1]);
    ASSERT_EQ(sent[0].size(), 3u);
    EXPECT_EQ(sent[0][0]["name"], "Photos/\xC3\xA9t\xC3\xA9 \"1\".jpg");
    EXPECT_FALSE(sent[0][2].isMember("name"));
    ASSERT_EQ(seen[0].size(), 4u);
    ASSERT_EQ(seen[1].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[0][i].name, seen[1][i].name);
        EXPECT_EQ(seen[0][i].url, seen[1][i].url);
        EXPECT_EQ(seen[0][i].size, seen[1][i].size);
        EXPECT_EQ(seen[0][i].sent, seen[1][i].sent);
        EXPECT_EQ(seen[0][i].time, seen[1][i].time);
    }
    EXPECT_EQ(seen[0][0].name, L"Photos/\u00e9t\u00e9 \"1\".jpg");
    EXPECT_EQ(seen[0][0].url, "http://" + service.baseUrl().substr(7) + "/relay/t/0");
    EXPECT_EQ(seen[0][1].name, L"back\\slash\ttab");
    EXPECT_EQ(seen[0][1].sent, 0u);
    EXPECT_EQ(seen[0][3].name, L"\u65e5 box");
    EXPECT_EQ(seen[0][3].size, 4096u);
    EXPECT_EQ(seen[0][3].time, 0);
    EXPECT_EQ(seen[0][3].url, "12345");
}

// read takes only a flat object it can parse exactly; anything else returns false and is left to
// the ordinary reader.
TEST(FileEntryReaderTest, TakesFlatEntriesAndLeavesTheRestToTheOrdinaryReader)
{
    using Velkaro::FileEntryReader;
    const struct
    {
        const char* text;
        bool taken;
        const char* name;
        std::int64_t size;
        int time;
        std::int64_t sent;
    } cases[] = {
        {R"({"name":"a","size":3,"time":7,"url":"u","sent":2})", true, "a", 3, 7, 2},
        {R"( { "size" : 0 , "x" : null , "y" : true , "z" : "s" } )", true, "", 0, 0, -1},
        {R"({"name":"q\"b\\s\/\t\u00e9\ud83d\udce6","size":1})", true,
         "q\"b\\s/\t\xC3\xA9\xF0\x9F\x93\xA6", 1, 0, -1},
        {R"({"name":"a","name":"b","size":-5})", true, "b", -5, 0, -1},
        {R"({"size":9223372036854775807})", true, "", 9223372036854775807, 0, -1},
        // Left to the ordinary reader.
        {R"({"size":9223372036854775808})", false, "", 0, 0, 0},
        {R"({"size":4096.0})", false, "", 0, 0, 0},
        {R"({"size":1e3})", false, "", 0, 0, 0},
        {R"({"size":"4"})", false, "", 0, 0, 0},
        {R"({"size":1,"time":2147483648})", false, "", 0, 0, 0},
        {R"({"name":5,"size":1})", false, "", 0, 0, 0},
        {R"({"size":1,"extra":{"a":1}})", false, "", 0, 0, 0},
        {R"({"size":01})", false, "", 0, 0, 0},
        {R"({"name":"\ud83d","size":1})", false, "", 0, 0, 0},
        {R"({"name":"\x","size":1})", false, "", 0, 0, 0},
        {R"({"size":1,})", false, "", 0, 0, 0},
        {R"({"size":1} x)", false, "", 0, 0, 0},
        {R"([1])", false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        FileEntryReader::Entry entry;
        ASSERT_EQ(FileEntryReader::read(text.data(), text.data() + text.size(), entry), c.taken);
        // After a false result the contents of entry are not checked.
        if (!c.taken)
            continue;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.size, c.size);
        EXPECT_EQ(entry.time, c.time);
        EXPECT_EQ(entry.sent, c.sent);
    }
}
