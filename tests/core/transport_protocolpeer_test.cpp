// A transfer against a transfer server and a peer that speak the protocol to
// the letter, scripted through the service double: the peer's requests are
// written as its own transports write them, and its answers as its own local
// server gives them. Each role of this side meets a file that the receiving
// side holds whole, half or not at all; what goes over the wire (ranges, empty
// bodies, names), the answers, the end on both sides and the bytes are checked.
#include "transfer_Fixture.h"
#include "transport_RawClient.h"

#include "WaitUntil.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/HttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace TransferTest;
using TransportTest::RawClient;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace {

enum class Role
{
    PassiveSender,
    ActiveSender,
    PassiveReceiver,
    ActiveReceiver,
};

enum class Held
{
    Whole,
    Half,
    Nothing,
};

struct Case
{
    Role role;
    Held held;
    bool parallel;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const roles[] = {"PassiveSender", "ActiveSender", "PassiveReceiver",
                                        "ActiveReceiver"};
    static const char* const held[] = {"HeldWhole", "HeldHalf", "HeldNothing"};
    return std::string(roles[static_cast<int>(info.param.role)]) +
           held[static_cast<int>(info.param.held)] + (info.param.parallel ? "Parallel" : "Single");
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << static_cast<int>(c.role) << "/" << static_cast<int>(c.held) << "/" << c.parallel;
}

constexpr const char* Key = "515151";
constexpr std::uint64_t Size = 3000;
constexpr std::uint64_t HalfSize = 1200;
constexpr int FileTime = 1500000000;
const std::string Name = "small.txt";

bool sends(Role role)
{
    return role == Role::PassiveSender || role == Role::ActiveSender;
}

bool passive(Role role)
{
    return role == Role::PassiveSender || role == Role::PassiveReceiver;
}

std::uint64_t heldBytes(Held held)
{
    return held == Held::Whole ? Size : held == Held::Half ? HalfSize : 0;
}

// Printable bytes, so that the double's request log holds them as they are.
std::string textBytes(std::size_t size)
{
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// What the peer's own transport makes of the answer to its GET from offset:
// the file is whole only with 200 from the start or 206 from elsewhere, and
// with the bytes up to the size.
bool peerFetchedWhole(std::uint64_t offset, int status, std::size_t bodyLength)
{
    return (status == 200 || (offset != 0 && status == 206)) && offset + bodyLength == Size;
}

class ProtocolPeer : public TransferFixture, public ::testing::WithParamInterface<Case>
{
protected:
    std::string serverUrl() const { return service->baseUrl() + "/pp/"; }
    int localPort() const { return Velkaro::HttpServer::ports().front(); }

    // One file as the transfer server lists it.
    static Json::Value files(std::uint64_t sent, const std::string& url)
    {
        Json::Value file(Json::objectValue);
        file["name"] = Name;
        file["size"] = Json::UInt64(Size);
        file["time"] = FileTime;
        file["url"] = url;
        file["sent"] = Json::UInt64(sent);
        Json::Value list(Json::arrayValue);
        list.append(file);
        return list;
    }

    static Json::Value stateAnswer(const char* state, const Json::Value& list, bool passiveSide,
                                   bool parallel)
    {
        Json::Value body(Json::objectValue);
        body["state"] = state;
        body["file"] = list;
        body["passive"] = passiveSide;
        body["parallel_transfer"] = parallel;
        body["parallel_number"] = 5;
        body["peer_device_id"] = "peer-device";
        return body;
    }

    void scriptAnswers(const std::string& path, const std::vector<Json::Value>& bodies,
                       const std::string& method = "POST")
    {
        Json::Value answers(Json::arrayValue);
        for (const Json::Value& body : bodies) {
            Json::Value answer(Json::objectValue);
            answer["body"] = body;
            answers.append(answer);
        }
        service->script(path, answers, method, true);
    }

    void scriptRaw(const std::string& path, const std::string& method, int status,
                   const std::string& body, const std::string& contentRange = {})
    {
        Json::Value answer(Json::objectValue);
        answer["status"] = status;
        answer["raw_body"] = body;
        if (!contentRange.empty())
            answer["headers"]["Content-Range"] = contentRange;
        Json::Value answers(Json::arrayValue);
        answers.append(answer);
        service->script(path, answers, method, true);
    }

    // The key as the API hands it to this side: naming the scripted server.
    void scriptKey()
    {
        Json::Value key(Json::objectValue);
        key["key"] = Key;
        key["server"] = serverUrl();
        key["mode"] = "direct";
        key["device_id"] = "peer-device";
        key["created_time"] = 1700000000;
        key["expires_time"] = 1700000600;
        scriptAnswers("/api/v1/key/search/" + std::string(Key), {key});
        scriptAnswers("/api/v1/key/create", {key});
    }

    // The bodies of this side's state requests.
    std::vector<Json::Value> exchanges(const std::string& side)
    {
        std::vector<Json::Value> bodies;
        for (const Json::Value& request : service->requests("/pp/" + side)) {
            Json::Value body;
            Json::Reader().parse(request["body"].asString(), body);
            bodies.push_back(body);
        }
        return bodies;
    }

    static std::vector<std::string> states(const std::vector<Json::Value>& bodies)
    {
        std::vector<std::string> all;
        for (const Json::Value& body : bodies)
            all.push_back(body["state"].asString());
        return all;
    }

    // The peer's request to this side's local server, sent again while the
    // server or the registration is not there yet.
    RawClient::Response peerRequest(const std::string& request)
    {
        RawClient::Response answer;
        EXPECT_TRUE(ParceloraTest::waitUntil([&] {
            answer = RawClient::exchange(localPort(), request);
            return answer.status != 0 && answer.status != 404;
        }));
        return answer;
    }
};

TEST_P(ProtocolPeer, FileMovesAsThePeerExpects)
{
    const Case& c = GetParam();
    const std::string bytes = textBytes(Size);
    const std::uint64_t held = heldBytes(c.held);
    const std::string rest = bytes.substr(held);
    const std::string url = passive(c.role)
                                ? "http://127.0.0.1:" + std::to_string(localPort()) + "/pp/f/0"
                                : "http://{SERVER_IP}/pp/data/0";
    const std::string range =
        std::to_string(held) + "-" + std::to_string(Size) + "/" + std::to_string(Size);
    scriptKey();
    receiveOption->parallel = c.parallel;
    sendOption->parallel = c.parallel;

    if (sends(c.role)) {
        makeFile(work + "/out/" + Name, bytes, FileTime);
        scriptAnswers("/pp/send",
                      {stateAnswer("transfer", files(held, url), passive(c.role), c.parallel),
                       stateAnswer("complete", files(Size, url), passive(c.role), c.parallel)});
        if (!passive(c.role))
            scriptRaw("/pp/data/0", "PUT", 200, " ");

        auto sender = makeSender({Velkaro::fromUtf8(work + "/out/" + Name)});
        TaskProbe sending(*sender);
        sending.start();
        if (passive(c.role)) {
            // The peer fetches from what it holds; a file it holds whole
            // still gets its empty request from the end.
            std::vector<std::string> headers;
            if (held != 0)
                headers.push_back("Range: bytes=" + std::to_string(held) + "-");
            const auto answer = peerRequest(RawClient::request("GET", "/pp/f/0", headers));
            EXPECT_EQ(answer.status, held == 0 ? 200 : 206);
            EXPECT_TRUE(answer.body == rest);
            if (held == Size) {
                EXPECT_EQ(answer.header("content-range"), "bytes " + range);
            }
            EXPECT_TRUE(peerFetchedWhole(held, answer.status, answer.body.size()));
        }
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(sending.codes());

        const auto sent = exchanges("send");
        EXPECT_EQ(states(sent), (std::vector<std::string>{"transfer", "complete"}));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0]["file"][0]["name"], Name);
        EXPECT_EQ(sent[0]["file"][0]["size"].asUInt64(), Size);
        if (!passive(c.role)) {
            const Json::Value puts = service->requests("/pp/data/0");
            ASSERT_EQ(puts.size(), 1u);
            EXPECT_EQ(puts[0]["method"], "PUT");
            EXPECT_EQ(puts[0]["headers"]["content-range"].asString(),
                      held == 0 ? std::string() : "bytes " + range);
            EXPECT_TRUE(puts[0]["body"].asString() == rest);
        }
        return;
    }

    const std::string inbox = work + "/inbox";
    switch (c.held) {
    case Held::Whole:
        makeFile(inbox + "/" + Name, bytes, FileTime);
        break;
    case Held::Half: {
        // Left by an earlier download of this very file.
        const std::string temp = inbox + "/" + Name + ".parcelora";
        makeFile(temp, bytes.substr(0, held));
        ASSERT_TRUE(
            noteTemporary(stateDir, Key, inbox, std::string(Name) + ".parcelora", Size, FileTime));
        break;
    }
    case Held::Nothing:
        // Someone else's file of that name: this one is written beside it
        // under a numbered name, but still goes by its own on the wire.
        makeFile(inbox + "/" + Name, "someone else's");
        break;
    }
    scriptAnswers("/pp/recv",
                  {stateAnswer("query", files(0, ""), passive(c.role), c.parallel),
                   stateAnswer("transfer", files(held, url), passive(c.role), c.parallel),
                   stateAnswer("complete", files(Size, url), passive(c.role), c.parallel)});
    if (!passive(c.role)) {
        // The peer's local server: 206 with what is left from a range (none
        // from the end), 200 with everything without one.
        if (held == 0)
            scriptRaw("/pp/data/0", "GET", 200, bytes);
        else
            scriptRaw("/pp/data/0", "GET", 206, rest, "bytes " + range);
    }

    auto receiver = makeReceiver(Velkaro::fromUtf8(Key), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    if (passive(c.role)) {
        // The peer uploads what this side lacks; nothing at all, from the
        // end, for a file held whole.
        std::vector<std::string> headers;
        if (held != 0)
            headers.push_back("Content-Range: bytes " + range);
        const auto answer = peerRequest(RawClient::request("PUT", "/pp/f/0", headers, rest));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, " ");
    }
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());

    const auto sent = exchanges("recv");
    EXPECT_EQ(states(sent), (std::vector<std::string>{"query", "transfer", "complete"}));
    for (std::size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(sent[i]["file"].size(), 1u);
        EXPECT_EQ(sent[i]["file"][0]["name"], Name);
    }
    if (sent.size() > 1) {
        EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), held);
    }
    if (!passive(c.role)) {
        const Json::Value gets = service->requests("/pp/data/0");
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0]["headers"]["range"].asString(),
                  held == 0 ? std::string() : "bytes=" + std::to_string(held) + "-");
    }
    std::map<std::string, std::string> expected{{Name, bytes}};
    if (c.held == Held::Nothing)
        expected = {{Name, "someone else's"}, {"small(1).txt", bytes}};
    EXPECT_TRUE(treeContents(inbox) == expected) << ::testing::PrintToString(treeEntries(inbox));
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Role role :
         {Role::PassiveSender, Role::ActiveSender, Role::PassiveReceiver, Role::ActiveReceiver}) {
        for (Held held : {Held::Whole, Held::Half, Held::Nothing}) {
            for (bool parallel : {false, true})
                cases.push_back({role, held, parallel});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RolesAndHeldBytes, ProtocolPeer, ::testing::ValuesIn(allCases()),
                         caseName);

class ProtocolPeerCancel : public ProtocolPeer
{
};

// The server may answer a cancel with "complete": the transfer ended whole
// after all, and the peer records a success; so does this side.
TEST_F(ProtocolPeerCancel, ACancelAnsweredCompleteEndsInSuccess)
{
    scriptKey();
    const std::string url = "http://{SERVER_IP}/pp/data/0";
    scriptAnswers("/pp/send", {stateAnswer("transfer", files(0, url), false, false),
                               stateAnswer("complete", files(Size, url), false, false)});
    // The peer's server holds the upload's answer until the cancel aborts it.
    Json::Value held(Json::objectValue);
    held["delay_ms"] = 60000;
    held["status"] = 200;
    held["raw_body"] = " ";
    Json::Value answers(Json::arrayValue);
    answers.append(held);
    service->script("/pp/data/0", answers, "PUT", true);

    makeFile(work + "/out/" + Name, textBytes(Size), FileTime);
    auto sender = makeSender({Velkaro::fromUtf8(work + "/out/" + Name)});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::TRANSFERRING_START_NEW_FILE));
    ASSERT_TRUE(service->waitForRequests("/pp/data/0", 1));
    sender->cancel();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.codes());
    EXPECT_EQ(states(exchanges("send")), (std::vector<std::string>{"transfer", "cancel"}));
}

} // namespace
