// The double's keys and transfer server over real HTTP on loopback, with
// plain HTTP calls playing the sending and the receiving client.

#include "LoopbackHttp.h"
#include "TestService.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <future>
#include <regex>
#include <set>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

namespace {

// A file as the tests describe it in key and state requests: a path-like name and a byte count
// held in 64 bits, so sizes past 4 GiB such as 5000000000 are sent exactly.
struct FileSpec
{
    std::string name;
    std::uint64_t size;
};

// Builds the JSON "file" array from the specs in the given order. Key creation passes withTime
// false; state requests keep the fixed time 1500000000, which the direct-route test expects to see
// echoed back for every file.
Json::Value fileList(const std::vector<FileSpec>& files, bool withTime = true)
{
    Json::Value list(Json::arrayValue);
    for (const auto& f : files) {
        Json::Value v(Json::objectValue);
        v["name"] = f.name;
        // The Json::UInt64 wrapper keeps sizes above 32 bits exact, rather than letting them go
        // through a narrower integer overload.
        v["size"] = Json::UInt64(f.size);
        if (withTime)
            v["time"] = 1500000000;
        list.append(v);
    }
    return list;
}

// The members of a state request as the client sends them.
Json::Value stateRequest(const std::string& key, const std::string& state, int listenPort,
                         const std::vector<FileSpec>& files = {}, bool parallel = true)
{
    Json::Value r(Json::objectValue);
    r["key"] = key;
    r["state"] = state;
    // The sender's or receiver's wish for parallel streams. The double combines it with the key's
    // policy, so an answer can say false even when this is true.
    r["parallel_transfer"] = parallel;
    // A listen port of 0 is how the tests model a side without a port; the
    // unreachable-passive-side test relies on that to force the relay.
    r["listen_port"] = listenPort;
    r["network_type"] = "ethernet";
    // Every request shares this task time, so a device's requests count as one task. The
    // store-receiver test sends a later value to start a new task for the same device.
    r["task_time"] = Json::UInt64(1700000000000ULL);
    // With no files, the member is left out entirely. A receiver's request then reports nothing
    // held of any file.
    if (!files.empty())
        r["file"] = fileList(files);
    return r;
}

std::string text(const Json::Value& v)
{
    // An empty indentation makes the writer emit compact one-line JSON, as a client would send it.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, v);
}

std::vector<std::string> urlsOf(const Json::Value& answer)
{
    // Collects each file's "url" in the order of the answer's file list. The tests compare these
    // lists between sender and receiver, and across rounds.
    std::vector<std::string> out;
    for (const auto& f : answer["file"])
        out.push_back(f["url"].asString());
    return out;
}

std::vector<std::uint64_t> sentOf(const Json::Value& answer)
{
    // Each file's "sent" value, which is the offset its next part starts from. For a receiver it
    // follows what it reported holding; for a store upload it follows what the store already
    // holds.
    std::vector<std::uint64_t> out;
    for (const auto& f : answer["file"])
        out.push_back(f["sent"].asUInt64());
    return out;
}

// The ports only appear in requests and in the URLs the tests compare against; no test here opens
// them.
constexpr int SenderPort = 18080;
constexpr int ReceiverPort = 18000;

} // namespace

// The fixture gives each test a fresh TestService, with three registered devices. Its helpers
// speak to two surfaces: the API (API key plus bearer token) and the transfer server (device Basic
// credentials only). Blocking exchanges run on std::async so that one side can be held while the
// other acts.
class TransferServiceTest : public ::testing::Test
{
protected:
    // The arguments go to the double's start-up. Subclasses pass options such as the open-file
    // limit or the listen address.
    explicit TransferServiceTest(const std::vector<std::string>& serviceArgs = {})
        : service(serviceArgs)
    {
    }

    void SetUp() override
    {
        // Each password here must equal passwordOf(device), because every helper derives the Basic
        // credentials from that function rather than from these calls.
        service.addDevice("snd", "p-snd");
        service.addDevice("rcv", "p-rcv");
        service.addDevice("rcv2", "p-rcv2");
    }

    // Matches the passwords registered in SetUp: "snd" gives "p-snd".
    static std::string passwordOf(const std::string& device) { return "p-" + device; }

    std::string tokenOf(const std::string& device)
    {
        // A new token is fetched on every API call, so no token state is kept between calls.
        Reply r = LoopbackHttp::call(
            "POST", service.apiUrl() + "auth/device", "",
            {"Velkaro-Key: " + service.apiKey(),
             "Authorization: Basic " + base64(device + ":" + passwordOf(device))});
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function returning a
        // value. On failure the test goes on with an empty token, and the following request fails
        // visibly.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["access_token"].asString();
    }

    Reply api(const std::string& path, const Json::Value& body, const std::string& device = "snd")
    {
        // A null body becomes an empty request body, which is what key/search is sent. The default
        // device "snd" is the one that creates every key through createKey.
        return LoopbackHttp::call(
            "POST", service.apiUrl() + path, body.isNull() ? std::string() : text(body),
            {"Velkaro-Key: " + service.apiKey(), "Content-Type: application/json",
             "Authorization: Bearer " + tokenOf(device)});
    }

    std::string createKey(const std::string& mode, const std::vector<FileSpec>& files)
    {
        // Creates the key as "snd" with a file list that has no times. Later sender exchanges must
        // come from "snd", because only a key's creator is accepted as its sender.
        Json::Value body(Json::objectValue);
        body["mode"] = mode;
        body["file"] = fileList(files, false);
        Reply r = api("key/create", body);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["key"].asString();
    }

    // One state exchange: side "send" or "recv", as the given device.
    Reply exchangeRaw(const std::string& side, const std::string& device, const std::string& body)
    {
        // No Velkaro-Key header is sent, since the transfer server takes only Basic device
        // credentials. The body is passed as raw text so tests can send malformed JSON.
        return LoopbackHttp::call(
            "POST", service.transferUrl() + side, body,
            {"Content-Type: application/json",
             "Authorization: Basic " + base64(device + ":" + passwordOf(device))});
    }

    Json::Value exchange(const std::string& side, const std::string& device,
                         const Json::Value& body)
    {
        // Any non-200 status is recorded as a failure, but the parsed body is still returned so
        // the caller's own checks run.
        Reply r = exchangeRaw(side, device, text(body));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    std::future<Json::Value> exchangeLater(const std::string& side, const std::string& device,
                                           const Json::Value& body)
    {
        // The lambda copies side, device and body, because the caller's arguments may be gone
        // before the request runs. It still uses this, so the fixture must outlive the future; an
        // unawaited std::async future blocks in its destructor until the call ends.
        return std::async(std::launch::async,
                          [this, side, device, body] { return exchange(side, device, body); });
    }

    // Waits until a side has made n exchanges on a key's channel (so a held
    // one has arrived). role: "sender" or a receiver's device id.
    bool waitExchanges(const std::string& key, const std::string& who, std::uint64_t n,
                       const std::string& channel = "primary")
    {
        // Passes a predicate over the double's whole transfer state to waitForTransfers and
        // returns what that call reports. The tests use it to be sure a held request has arrived
        // before the other side acts.
        return service.waitForTransfers([&](const Json::Value& all) {
            const Json::Value& t = all["keys"][key]["channels"][channel];
            // Looks up who in the channel's sender or receivers record. A side that has not yet
            // exchanged has no object there, so the predicate stays false.
            const Json::Value& side = who == "sender" ? t["sender"] : t["receivers"][who];
            return side.isObject() && side["exchanges"].asUInt64() >= n;
        });
    }

    Reply put(const std::string& url, const std::string& body,
              const std::string& contentRange = std::string())
    {
        std::vector<std::string> headers;
        // Without a Content-Range the PUT is a whole-body upload from offset 0; the first
        // relay-store case shows this storing 4 bytes.
        if (!contentRange.empty())
            headers.push_back("Content-Range: " + contentRange);
        return LoopbackHttp::call("PUT", url, body, headers);
    }

    Reply get(const std::string& url, const std::string& range = std::string())
    {
        std::vector<std::string> headers;
        // Without a Range the store answers the whole file with 200.
        if (!range.empty())
            headers.push_back("Range: " + range);
        return LoopbackHttp::call("GET", url, "", headers);
    }

    // The client puts the transfer server's host and port in place of the marker.
    std::string relayUrl(const std::string& url) const
    {
        std::string out = url;
        const std::string marker = "{SERVER_IP}";
        size_t at = out.find(marker);
        if (at != std::string::npos)
            out.replace(at, marker.size(), service.baseUrl().substr(std::string("http://").size()));
        return out;
    }

    // Opens a transfer on a channel ("direct" marks both requests as the
    // direct records'): the sender's request first, then the receiver's.
    // Returns the sender's answer and the receiver's answer to come.
    std::pair<Json::Value, std::future<Json::Value>> openBoth(const std::string& key,
                                                              const std::string& channel,
                                                              Json::Value senderReq,
                                                              Json::Value receiverReq)
    {
        // Hybrid keys carry a second, direct channel. Marking both requests "direct" sends them to
        // that channel instead of the primary one.
        if (channel == "direct") {
            senderReq["mode"] = "direct";
            receiverReq["mode"] = "direct";
        }
        auto sender = exchangeLater("send", "snd", senderReq);
        // Waiting for the sender's first exchange makes the sender's request the held one before
        // the receiver arrives. Without the wait the two requests could reach the double in either
        // order.
        EXPECT_TRUE(waitExchanges(key, "sender", 1, channel));
        auto receiver = exchangeLater("recv", "rcv", receiverReq);
        // The sender's answer is awaited here, since the receiver's arrival decides it. The
        // receiver's answer is handed back unfinished, because on a relay route it waits until the
        // upload completes.
        return {sender.get(), std::move(receiver)};
    }

    // The sender uploads the key's one file whole to the store.
    void uploadWhole(const std::string& key, const std::vector<FileSpec>& files,
                     const std::string& bytes)
    {
        // One "transfer" exchange hands out the store URL. The bytes are then PUT whole, and a
        // "complete" closes the upload.
        Json::Value upload =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        // ASSERT inside a void helper only leaves the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_EQ(put(relayUrl(upload["file"][0]["url"].asString()), bytes).status, 200);
        // "complete" is only answered once the store holds every byte; the store-transfer test
        // shows a short store drawing "transfer" instead.
        EXPECT_EQ(
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
            "complete");
    }

    // Pairs sender and receiver on a direct-route key and returns both
    // "transfer" answers (sender, receiver).
    std::pair<Json::Value, Json::Value> startDirect(const std::string& key,
                                                    const std::vector<FileSpec>& files,
                                                    const std::vector<FileSpec>& held = {})
    {
        // The sender's "transfer" is held while the receiver's query and then its "transfer" pair
        // the two. By default the receiver reports holding exactly the listed files.
        auto sender =
            exchangeLater("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        Json::Value query = exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort));
        EXPECT_EQ(query["state"], "query");
        Json::Value receiver =
            exchange("recv", "rcv",
                     stateRequest(key, "transfer", ReceiverPort, held.empty() ? files : held));
        return {sender.get(), receiver};
    }

    // Constructed before SetUp runs, which is why SetUp can already register devices with it.
    TestService service;
};

TEST_F(TransferServiceTest, KeyCreateAnswersSixDigitKeysOnTheDoublesTransferServer)
{
    struct Case
    {
        std::string mode;
        std::int64_t lifetime;
    };
    // Direct and hybrid keys live 600 seconds and upload keys 86400. Each case checks expires_time
    // minus created_time against this figure.
    for (const Case& c : {Case{"direct", 600}, Case{"hybrid", 600}, Case{"upload", 86400}}) {
        Json::Value body(Json::objectValue);
        body["mode"] = c.mode;
        // 3 + 5000000000 bytes gives the file_size of 5000000003 checked below, a total past 32
        // bits.
        body["file"] = fileList({{"a.txt", 3}, {"Photos/b.jpg", 5000000000ULL}}, false);
        body["watch"] = true;
        Reply r = api("key/create", body);
        ASSERT_EQ(r.status, 200) << r.body;
        Json::Value key = r.json();
        // Keys must be exactly six decimal digits; std::regex_match requires the whole string to
        // match.
        EXPECT_TRUE(std::regex_match(key["key"].asString(), std::regex("[0-9]{6}"))) << r.body;
        EXPECT_EQ(key["server"].asString(), service.transferUrl());
        EXPECT_EQ(key["mode"], c.mode);
        EXPECT_EQ(key["expires_time"].asInt64() - key["created_time"].asInt64(), c.lifetime);
        // rfind(prefix, 0) == 0 is a starts-with test: it only looks for a match at position 0.
        EXPECT_EQ(key["thumbnail_url"].asString().rfind(service.transferUrl() + "thumbnail/", 0),
                  0u);

        // Searching as "rcv", not the creator, checks that any device can look a key up and learn
        // its creator's id.
        Reply found = api("key/search/" + key["key"].asString(), Json::Value(), "rcv");
        ASSERT_EQ(found.status, 200) << found.body;
        EXPECT_EQ(found.json()["device_id"], "snd");
        EXPECT_EQ(found.json()["mode"], c.mode);
        EXPECT_EQ(found.json()["server"], key["server"]);
        EXPECT_EQ(found.json()["is_link_sharing"], false);
        EXPECT_EQ(found.json()["file_number"].asUInt64(), 2u);
        EXPECT_EQ(found.json()["file_size"].asUInt64(), 5000000003ULL);
    }
}

TEST_F(TransferServiceTest, KeysAreUniqueAmongLiveKeys)
{
    std::set<std::string> keys;
    // 150 keys created in a row; the set keeps only distinct ones, so a size of 150 means no key
    // was handed out twice.
    for (int i = 0; i < 150; ++i)
        keys.insert(createKey("direct", {{"a", 1}}));
    EXPECT_EQ(keys.size(), 150u);
    // One transfer record per created key, all live at once.
    EXPECT_EQ(service.transfers()["keys"].size(), 150u);
}

TEST_F(TransferServiceTest, KeyRequestsAreCheckedLikeTheService)
{
    struct Case
    {
        std::string what;
        std::string path;
        std::string body;
        std::vector<std::string> headers;
        long status;
        std::string error;
    };
    // The shared header pieces; each case picks the ones it needs, to test one missing or wrong
    // credential at a time.
    const std::string key = "Velkaro-Key: " + service.apiKey();
    const std::string bearer = "Authorization: Bearer " + tokenOf("snd");
    const std::string basic = "Authorization: Basic " + base64("snd:p-snd");
    // Status and error code per case: bad bodies give 400, Basic credentials instead of a token
    // give 401, no API key gives 403, and unknown keys give 404.
    const std::vector<Case> cases = {
        {"unknown mode", "key/create", R"({"mode":"courier"})", {key, bearer}, 400, "bad_mode"},
        {"files not a list",
         "key/create",
         R"({"file":{"name":"a"}})",
         {key, bearer},
         400,
         "bad_files"},
        {"negative size",
         "key/create",
         R"({"file":[{"name":"a","size":-1}]})",
         {key, bearer},
         400,
         "bad_files"},
        {"device credentials only", "key/create", "{}", {key, basic}, 401, "unauthorized"},
        {"no API key", "key/create", "{}", {bearer}, 403, "wrong_api_key"},
        {"unknown key", "key/search/000000", "", {key, bearer}, 404, "no_such_key"},
        {"update of an unknown key", "key/update/000000", "{}", {key, bearer}, 404, "no_such_key"},
    };
    // Every case posts with only its own headers, so nothing from the fixture helpers is added.
    for (const Case& c : cases) {
        Reply r = LoopbackHttp::call("POST", service.apiUrl() + c.path, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.json()["error"].asString(), c.error) << c.what;
    }
    // Without a mode a key is for a direct transfer.
    Reply r = LoopbackHttp::call("POST", service.apiUrl() + "key/create", "", {key, bearer});
    // The body is empty, not "{}", so an empty body must also be read as an empty request.
    EXPECT_EQ(r.json()["mode"], "direct") << r.body;
}

TEST_F(TransferServiceTest, AnExpiredKeyIsGoneForSearchUpdateAndTheReceiver)
{
    const std::string key = createKey("direct", {{"a", 1}});
    // Only this key is expired; the control snapshot then marks it, and every entry point treats
    // it as unknown.
    service.expireKeys(key);
    EXPECT_TRUE(service.transfers()["keys"][key]["expired"].asBool());
    EXPECT_EQ(api("key/search/" + key, Json::Value(), "rcv").status, 404);
    EXPECT_EQ(api("key/update/" + key, Json::Value(Json::objectValue)).status, 404);
    // The transfer server answers a dead key with 200 and state "wrong_key", not with an HTTP
    // error.
    EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "transfer", ReceiverPort))["state"],
              "wrong_key");
    // Its number is free again: expiring all reports only live keys.
    const std::string other = createKey("direct", {{"a", 1}});
    // An empty body expires all live keys. The count of 1 shows the key expired earlier is not
    // counted again; only other is.
    Json::Value all = service.control("POST", "keys/expire", Json::Value(Json::objectValue));
    EXPECT_EQ(all["expired"].asInt(), 1);
    EXPECT_EQ(api("key/search/" + other, Json::Value(), "rcv").status, 404);
}

TEST_F(TransferServiceTest, KeyUpdateBelongsToItsCreatorAndRestartsTheTransfer)
{
    const std::string key = createKey("direct", {{"a", 1}});
    Json::Value body(Json::objectValue);
    body["mode"] = "upload";
    body["file"] = fileList({{"b", 2}, {"c", 3}}, false);
    // Same body as the owner's update below, but sent by "rcv", so the 403 comes from ownership
    // alone.
    Reply foreign = api("key/update/" + key, body, "rcv");
    EXPECT_EQ(foreign.status, 403) << foreign.body;
    EXPECT_EQ(foreign.json()["error"], "not_key_owner");

    // Held before the update so the test can see the update end it.
    auto held = exchangeLater("send", "snd", stateRequest(key, "transfer", SenderPort, {{"a", 1}}));
    ASSERT_TRUE(waitExchanges(key, "sender", 1));
    Reply mine = api("key/update/" + key, body);
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(mine.json()["key"].asString(), key);
    // The update switched the key to upload mode, so its lifetime becomes the upload lifetime of
    // 86400 seconds.
    EXPECT_EQ(mine.json()["expires_time"].asInt64() - mine.json()["created_time"].asInt64(), 86400);
    // The held sender is answered "cancel" once the update restarts the transfer.
    EXPECT_EQ(held.get()["state"], "cancel");
    Json::Value found = api("key/search/" + key, Json::Value(), "rcv").json();
    EXPECT_EQ(found["mode"], "upload");
    EXPECT_EQ(found["file_number"].asUInt(), 2u);
}

TEST_F(TransferServiceTest, ThumbnailAddressTakesThePictureAndServesItBack)
{
    Json::Value body(Json::objectValue);
    // An empty body still makes a key, with a thumbnail URL.
    Reply r = api("key/create", body);
    const std::string url = r.json()["thumbnail_url"].asString();
    // The explicit length keeps the bytes after the embedded NUL, which a plain C-string
    // constructor would drop. The store must count exactly 26 bytes.
    const std::string jpeg("\xFF\xD8\xFF\xE0 not really a picture\x00\x01", 26);
    // Nothing has been put yet, so the address answers 404 until the first PUT.
    EXPECT_EQ(get(url).status, 404);
    EXPECT_EQ(LoopbackHttp::call("PUT", url, jpeg, {"Content-Type: image/jpeg"}).status, 200);
    Reply back = get(url);
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, jpeg);
    EXPECT_EQ(service.transfers()["keys"][r.json()["key"].asString()]["thumbnail_bytes"].asUInt(),
              26u);
    // A thumbnail id that belongs to no key is 404.
    EXPECT_EQ(get(service.transferUrl() + "thumbnail/0123abcd").status, 404);
}

TEST_F(TransferServiceTest, StateExchangeTakesTheDevicesBasicCredentialsOnly)
{
    const std::string key = createKey("direct", {{"a", 1}});
    const std::string body = text(stateRequest(key, "query", ReceiverPort));
    struct Case
    {
        std::string what;
        std::vector<std::string> headers;
    };
    // Each case lacks valid device Basic credentials. An API bearer token is rejected here too.
    for (const Case& c : std::vector<Case>{
             {"none", {}},
             {"wrong password", {"Authorization: Basic " + base64("rcv:nope")}},
             {"unknown device", {"Authorization: Basic " + base64("ghost:p-ghost")}},
             {"a token", {"Authorization: Bearer " + tokenOf("rcv")}},
         }) {
        // None of these requests sends a Velkaro-Key, so the 401 comes from the credentials alone.
        Reply r = LoopbackHttp::call("POST", service.transferUrl() + "recv", body, c.headers);
        EXPECT_EQ(r.status, 401) << c.what << ": " << r.body;
    }
    // No API key is needed.
    EXPECT_EQ(exchangeRaw("recv", "rcv", body).status, 200);
}

TEST_F(TransferServiceTest, KeysThatAreNotTheSidesAreAnsweredWrongKey)
{
    const std::string key = createKey("direct", {{"a", 1}});
    struct Case
    {
        std::string what;
        std::string side;
        std::string device;
        std::string body;
    };
    // Built by stateRequest and then stripped of "key", so all other members are present and only
    // the key is absent.
    Json::Value noKey = stateRequest("", "transfer", SenderPort);
    noKey.removeMember("key");
    // Covers an unknown number, a missing key, an empty body, and a real key presented by a device
    // that did not create it.
    const std::vector<Case> cases = {
        {"unknown key", "recv", "rcv", text(stateRequest("999999", "transfer", ReceiverPort))},
        {"no key", "send", "snd", text(noKey)},
        {"empty body", "recv", "rcv", ""},
        {"sender that did not create the key", "send", "rcv",
         text(stateRequest(key, "transfer", SenderPort, {{"a", 1}}))},
    };
    for (const Case& c : cases) {
        Reply r = exchangeRaw(c.side, c.device, c.body);
        // A wrong key is a normal answer: HTTP 200 with state "wrong_key".
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.json()["state"], "wrong_key") << c.what << ": " << r.body;
    }
    // A second device cannot join a paired transfer that has its receiver.
    exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort));
    EXPECT_EQ(exchange("recv", "rcv2", stateRequest(key, "query", ReceiverPort))["state"],
              "wrong_key");
}

TEST_F(TransferServiceTest, OddStateRequestsAreAnsweredNotCrashedOn)
{
    const std::string key = createKey("direct", {{"a", 1}});
    // Bodies with wrong JSON types: an array at the top, a number key and a list state, a string
    // file list with unknown values, and list elements that are not file objects.
    const std::vector<std::string> bodies = {
        "[1,2]",
        R"({"key":12,"state":["transfer"]})",
        R"({"key":")" + key + R"(","state":"dance","file":"x","black_list":7,"listen_port":"80"})",
        R"({"key":")" + key + R"(","state":"query","file":[1,null,{"size":-5,"name":3}]})",
    };
    for (const std::string& body : bodies) {
        Reply r = exchangeRaw("recv", "rcv", body);
        // Either status is accepted. The test only requires a well-formed HTTP answer rather than
        // a dropped connection.
        EXPECT_TRUE(r.status == 200 || r.status == 400) << body << " -> " << r.status;
    }
    // Text that is not JSON at all is a 400.
    EXPECT_EQ(exchangeRaw("recv", "rcv", "{not json").status, 400);
    // Valid JSON with an unknown state word is answered "fail" rather than refused.
    EXPECT_EQ(
        exchangeRaw("recv", "rcv", R"({"key":")" + key + R"(","state":"dance"})").json()["state"],
        "fail");
    // The double is still there.
    EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort))["state"], "query");
}

TEST_F(TransferServiceTest, FileListsAreReadAsStrictlyWhateverTheirShape)
{
    struct Case
    {
        std::string what;
        std::string list;
        // Empty: refused as malformed.
        std::string name;
    };
    // A non-empty name means the list must parse and the receiver must see that name. An empty one
    // means a 400 with "malformed_json".
    const std::vector<Case> cases = {
        {"plain", R"([{"name":"a.txt","size":3,"time":1}])", "a.txt"},
        {"escapes", R"([{"time":1,"size":3,"name":"a\u00e9\/\"b\""}])", "a\u00e9/\"b\""},
        {"surrogate pair", R"([{"name":"\ud83d\ude00","size":3}])", "\U0001F600"},
        {"unknown member", R"([{"name":"x","size":3,"mode":[1]}])", "x"},
        {"size with a fraction", R"([{"name":"y","size":3.0}])", "y"},
        {"duplicate member", R"([{"name":"a","size":3,"name":"b"}])", ""},
        {"invalid UTF-8", "[{\"name\":\"a\xff\",\"size\":3}]", ""},
        {"lone surrogate", R"([{"name":"\ud83d","size":3}])", ""},
        {"trailing comma", R"([{"name":"a","size":3},])", ""},
        {"list twice", R"([{"name":"a","size":3}],"file":[])", ""},
        {"too deep", R"([{"name":"a","size":3}],"x":)" + std::string(300, '[') +
                         std::string(300, ']'),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh key per case, so a file list accepted in one case cannot show up in the next
        // case's query.
        const std::string key = createKey("direct", {{"a", 1}});
        const std::string body =
            R"({"key":")" + key + R"(","state":"query","listen_port":1,"file":)" + c.list + "}";
        // The sender's "query" carries the list; listen_port 1 only fills the member.
        Reply r = exchangeRaw("send", "snd", body);
        if (c.name.empty()) {
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_EQ(r.json()["error"], "malformed_json") << r.body;
            continue;
        }
        ASSERT_EQ(r.status, 200) << r.body;
        // The receiver's query lists the files as the double parsed them from the sender's body.
        Json::Value query = exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort));
        ASSERT_EQ(query["file"].size(), 1u) << text(query);
        EXPECT_EQ(query["file"][0]["name"].asString(), c.name);
        EXPECT_EQ(query["file"][0]["size"].asUInt64(), 3u);
    }
}

TEST_F(TransferServiceTest, DirectRoutePairsBothSidesOnTheSameFilesAndOffsets)
{
    struct Case
    {
        std::string passiveSide;
        bool parallel;
        bool senderWantsParallel;
    };
    const std::vector<FileSpec> files = {
        {"Photos/a.jpg", 1000}, {"b.txt", 5000000000ULL}, {".empty", 0}};
    // Both passive sides, with a parallel and a single-stream policy, and one case where only the
    // sender refuses parallel streams.
    for (const Case& c : std::vector<Case>{{"sender", true, true},
                                           {"receiver", true, true},
                                           {"sender", false, true},
                                           {"receiver", true, false}}) {
        SCOPED_TRACE(c.passiveSide + (c.parallel ? " parallel" : " single") +
                     (c.senderWantsParallel ? "" : " (sender wants one stream)"));
        const std::string key = createKey("direct", files);
        Json::Value changes(Json::objectValue);
        changes["passive_side"] = c.passiveSide;
        changes["parallel"] = c.parallel;
        changes["parallel_number"] = 3;
        // The policy is set on this key alone, so each loop pass starts from its own settings.
        service.setTransferPolicy(changes, key);

        Json::Value senderRequest =
            stateRequest(key, "transfer", SenderPort, files, c.senderWantsParallel);
        // The sender's "transfer" is held until the receiver's "transfer" pairs them.
        auto senderLater = exchangeLater("send", "snd", senderRequest);
        Json::Value query = exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort));
        ASSERT_EQ(query["state"], "query");
        // The query already lists all three files while the sender is still held.
        ASSERT_EQ(query["file"].size(), 3u);
        // The receiver already holds 400 bytes of the first file; a report
        // larger than the file means its copy is another file.
        Json::Value receiver = exchange(
            "recv", "rcv",
            stateRequest(key, "transfer", ReceiverPort,
                         {{"Photos/a.jpg", 400}, {"b.txt", 6000000000ULL}, {".empty", 0}}));
        // The sender's answer arrives once the receiver's "transfer" has paired the two.
        Json::Value sender = senderLater.get();

        ASSERT_EQ(sender["state"], "transfer");
        ASSERT_EQ(receiver["state"], "transfer");
        ASSERT_EQ(sender["file"].size(), 3u);
        ASSERT_EQ(receiver["file"].size(), 3u);
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            EXPECT_EQ(sender["file"][i]["name"].asString(), files[i].name);
            EXPECT_EQ(sender["file"][i]["size"].asUInt64(), files[i].size);
            EXPECT_EQ(sender["file"][i]["time"].asInt(), 1500000000);
            // Both sides must see the same file records, URLs included.
            EXPECT_EQ(receiver["file"][i], sender["file"][i]);
        }
        // Worked through: 400 of the 1000-byte file resumes at 400; 6000000000 is more than the
        // 5000000000-byte file, so it starts over at 0; the empty file is at 0.
        EXPECT_EQ(sentOf(sender), (std::vector<std::uint64_t>{400, 0, 0}));
        const bool senderPassive = c.passiveSide == "sender";
        EXPECT_EQ(sender["passive"].asBool(), senderPassive);
        EXPECT_EQ(receiver["passive"].asBool(), !senderPassive);
        // URLs name the passive side's loopback address and listen port, since the active side
        // connects there.
        const int port = senderPassive ? SenderPort : ReceiverPort;
        std::set<std::string> distinct;
        for (const auto& url : urlsOf(sender)) {
            EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(port) + "/", 0), 0u) << url;
            distinct.insert(url);
        }
        // Each of the three files gets its own URL.
        EXPECT_EQ(distinct.size(), 3u);
        // Parallel transfer needs both the policy and the sender's wish; the last case gives false
        // because the sender asked for one stream.
        const bool parallel = c.parallel && c.senderWantsParallel;
        EXPECT_EQ(sender["parallel_transfer"].asBool(), parallel);
        EXPECT_EQ(receiver["parallel_transfer"].asBool(), parallel);
        EXPECT_EQ(sender["parallel_number"].asInt(), 3);
        EXPECT_EQ(sender["peer_device_id"], "rcv");
        EXPECT_EQ(receiver["peer_device_id"], "snd");

        // The sender's "complete" is held until the receiver also reports "complete".
        auto senderDone =
            exchangeLater("send", "snd", stateRequest(key, "complete", SenderPort, files));
        Json::Value receiverDone =
            exchange("recv", "rcv", stateRequest(key, "complete", ReceiverPort, files));
        EXPECT_EQ(receiverDone["state"], "complete");
        EXPECT_EQ(senderDone.get()["state"], "complete");
        // Both sides completing moves the transfer to its "complete" phase.
        EXPECT_EQ(service.transfer(key)["phase"], "complete");
        // A side that comes back later learns the end.
        EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "transfer", ReceiverPort))["state"],
                  "complete");
    }
}

TEST_F(TransferServiceTest, AReceiverThatQueriesBeforeTheSenderCameKeepsItsParallelWish)
{
    // The client sends each answer's "parallel_transfer" back as its next
    // wish, so the query answer decides what the receiver asks for later.
    struct Case
    {
        bool policyParallel;
        bool receiverWish;
    };
    const std::vector<FileSpec> files = {{"a", 10}, {"b", 20}};
    for (const Case& c : std::vector<Case>{{true, true}, {false, true}, {true, false}}) {
        SCOPED_TRACE(std::string(c.policyParallel ? "parallel" : "single") + " policy, receiver " +
                     (c.receiverWish ? "wants" : "does not want") + " parallel");
        const std::string key = createKey("direct", files);
        Json::Value changes(Json::objectValue);
        changes["parallel"] = c.policyParallel;
        service.setTransferPolicy(changes, key);
        // Expected is true only when both the policy and the receiver allow it: true/true gives
        // true, and both other cases give false.
        const bool expected = c.policyParallel && c.receiverWish;

        // The query comes before any sender exchange, yet its answer must already reflect the
        // receiver's wish.
        Json::Value query =
            exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort, {}, c.receiverWish));
        ASSERT_EQ(query["state"], "query");
        EXPECT_EQ(query["parallel_transfer"].asBool(), expected);

        auto sender =
            exchangeLater("send", "snd", stateRequest(key, "transfer", SenderPort, files, true));
        // Waiting for the sender's held "transfer" makes the receiver's next request the one that
        // pairs them.
        ASSERT_TRUE(waitExchanges(key, "sender", 1));
        Json::Value receiver = exchange(
            "recv", "rcv",
            stateRequest(key, "transfer", ReceiverPort, {}, query["parallel_transfer"].asBool()));
        Json::Value senderAnswer = sender.get();
        ASSERT_EQ(receiver["state"], "transfer");
        ASSERT_EQ(senderAnswer["state"], "transfer");
        // The receiver sent back its query answer's flag, so both answers carry the same outcome.
        EXPECT_EQ(receiver["parallel_transfer"].asBool(), expected);
        EXPECT_EQ(senderAnswer["parallel_transfer"].asBool(), expected);
        Json::Value t = service.transfer(key);
        // The sender's record keeps its own wish of true, even when the combined answer was false.
        EXPECT_EQ(t["sender"]["parallel_transfer"].asBool(), true);
        EXPECT_EQ(t["receivers"]["rcv"]["parallel_transfer"].asBool(), expected);
    }
}

TEST_F(TransferServiceTest, ARoundThatOneSideFailedIsFollowedByAnotherForBoth)
{
    const std::vector<FileSpec> files = {{"a", 100}, {"b", 200}};
    const std::string key = createKey("direct", files);
    // The receiver reports holding nothing, so the first round starts every file at 0.
    auto [sender, receiver] = startDirect(key, files, {{"a", 0}, {"b", 0}});
    ASSERT_EQ(sender["state"], "transfer");

    // The sender thinks it is done, the receiver got only part and retries;
    // a "complete" whose sizes are short counts as a retry too.
    struct Round
    {
        std::string receiverState;
        std::vector<FileSpec> receiverHolds;
    };
    std::vector<std::string> seen = urlsOf(sender);
    // Each round: the sender reports "complete" while the receiver still lacks part of "b", first
    // with "transfer" and then with a short "complete".
    for (const Round& round : {Round{"transfer", {{"a", 100}, {"b", 50}}},
                               Round{"complete", {{"a", 100}, {"b", 120}}}}) {
        // Held until the receiver's report decides whether another round begins.
        auto senderNext =
            exchangeLater("send", "snd", stateRequest(key, "complete", SenderPort, files));
        Json::Value receiverNext =
            exchange("recv", "rcv",
                     stateRequest(key, round.receiverState, ReceiverPort, round.receiverHolds));
        Json::Value senderAnswer = senderNext.get();
        EXPECT_EQ(senderAnswer["state"], "transfer");
        EXPECT_EQ(receiverNext["state"], "transfer");
        // The new offsets are what the receiver reports: "a" is whole at 100, and "b" resumes at
        // 50, then at 120.
        EXPECT_EQ(sentOf(senderAnswer),
                  (std::vector<std::uint64_t>{100, round.receiverHolds[1].size}));
        EXPECT_EQ(sentOf(receiverNext), sentOf(senderAnswer));
        EXPECT_EQ(urlsOf(receiverNext), urlsOf(senderAnswer));
        for (const auto& url : urlsOf(senderAnswer)) {
            // Every new round hands out URLs never used in earlier rounds.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), url), 0) << "URL reused: " << url;
            seen.push_back(url);
        }
    }
    // The first round from startDirect plus the two retries makes round 3.
    EXPECT_EQ(service.transfer(key)["round"].asInt(), 3);
}

TEST_F(TransferServiceTest, CancelAndFailFromEitherSideReachTheOther)
{
    struct Case
    {
        std::string word;
        bool senderEnds;
        // The ending side's exchange comes while the other waits to start.
        bool beforeStart;
    };
    // Both words from each side during a round, plus the receiver ending while the sender waits to
    // start.
    for (const Case& c : std::vector<Case>{{"cancel", true, false},
                                           {"cancel", false, false},
                                           {"fail", true, false},
                                           {"fail", false, false},
                                           {"cancel", false, true},
                                           {"fail", false, true}}) {
        SCOPED_TRACE(c.word + (c.senderEnds ? " by the sender" : " by the receiver") +
                     (c.beforeStart ? " before the start" : " during a round"));
        const std::vector<FileSpec> files = {{"a", 10}};
        const std::string key = createKey("direct", files);
        std::future<Json::Value> waiting;
        if (c.beforeStart) {
            // Only the sender has come; its held "transfer" is what the receiver's end must reach.
            waiting =
                exchangeLater("send", "snd", stateRequest(key, "transfer", SenderPort, files));
            ASSERT_TRUE(waitExchanges(key, "sender", 1));
        } else {
            // Pairs the sides so the transfer is running. The answers are not needed.
            startDirect(key, files);
            const std::string otherSide = c.senderEnds ? "recv" : "send";
            // The other side reports "complete" and is held, waiting for its peer.
            waiting = exchangeLater(
                otherSide, c.senderEnds ? "rcv" : "snd",
                stateRequest(key, "complete", c.senderEnds ? ReceiverPort : SenderPort, files));
            // The exchange counts after startDirect: the receiver has made query and transfer (2),
            // so its held "complete" is its 3rd. The sender has made transfer (1), so its
            // "complete" is its 2nd: 3 minus 1.
            ASSERT_TRUE(
                waitExchanges(key, c.senderEnds ? "rcv" : "sender", 3 - (c.senderEnds ? 0 : 1)));
        }
        // The ending side gets its own word back, and the waiting side is answered with the same
        // word.
        Json::Value ending = exchange(c.senderEnds ? "send" : "recv", c.senderEnds ? "snd" : "rcv",
                                      stateRequest(key, c.word, ReceiverPort, files));
        EXPECT_EQ(ending["state"], c.word);
        EXPECT_EQ(waiting.get()["state"], c.word);
        // The phase names differ from the words: "cancel" gives "canceled" and "fail" gives
        // "failed".
        EXPECT_EQ(service.transfer(key)["phase"], c.word == "cancel" ? "canceled" : "failed");
    }
}

TEST_F(TransferServiceTest, ASenderNobodyCameForIsToldNoRequestWhenTheKeyExpires)
{
    struct Case
    {
        std::string mode;
        std::string channel;
        std::string route;
    };
    // The primary channel with both routes, and the direct channel of a hybrid key.
    for (const Case& c : std::vector<Case>{{"direct", "primary", "direct"},
                                           {"direct", "primary", "relay"},
                                           {"hybrid", "direct", "direct"}}) {
        SCOPED_TRACE(c.mode + " key, " + c.channel + " channel, " + c.route + " route");
        const std::string key = createKey(c.mode, {{"a", 10}});
        Json::Value changes(Json::objectValue);
        changes["route"] = c.route;
        service.setTransferPolicy(changes, key);
        Json::Value request = stateRequest(key, "transfer", SenderPort, {{"a", 10}});
        // Sends the request to the hybrid key's direct channel.
        if (c.channel == "direct")
            request["mode"] = "direct";
        auto sender = exchangeLater("send", "snd", request);
        ASSERT_TRUE(waitExchanges(key, "sender", 1, c.channel));
        // The key expires while the sender is held, and the held request is answered "no_request".
        service.expireKeys(key);
        EXPECT_EQ(sender.get()["state"], "no_request");
    }
}

TEST_F(TransferServiceTest, ReceiverWaitingForASenderThatNeverCameFailsWhenTheKeyExpires)
{
    const std::string key = createKey("direct", {{"a", 10}});
    // A receiver waiting for a sender on a direct key; on expiry it is told "fail" rather than
    // "no_request".
    auto receiver = exchangeLater("recv", "rcv", stateRequest(key, "transfer", ReceiverPort));
    ASSERT_TRUE(waitExchanges(key, "rcv", 1));
    service.expireKeys(key);
    EXPECT_EQ(receiver.get()["state"], "fail");
}

TEST_F(TransferServiceTest, RelayStoreResumesUploadsAndServesRanges)
{
    const std::string key = createKey("upload", {{"a.bin", 10}});
    Json::Value answer =
        exchange("send", "snd", stateRequest(key, "transfer", SenderPort, {{"a.bin", 10}}));
    ASSERT_EQ(answer["state"], "transfer");
    const std::string rawUrl = answer["file"][0]["url"].asString();
    // Relay URLs carry the marker in place of the host, which relayUrl fills in.
    EXPECT_EQ(rawUrl.rfind("http://{SERVER_IP}/transfer/ts1/relay/", 0), 0u) << rawUrl;
    // A store upload always has the sender active.
    EXPECT_FALSE(answer["passive"].asBool());
    const std::string url = relayUrl(rawUrl);

    struct Put
    {
        std::string contentRange;
        std::string body;
        long status;
        std::uint64_t held;
    };
    // Each PUT and what the store must hold afterwards. Refused PUTs leave the held count
    // unchanged.
    const std::vector<Put> puts = {
        {"", "0123", 200, 4},
        {"bytes 6-9/10", "6789", 416, 4},                // a gap
        {"bytes 2-9/10", "23456789", 200, 10},           // overlaps and completes
        {"bytes 8-10/10", "89X", 413, 10},               // past the size
        {"bytes x-9/10", "9", 400, 10},                  // unreadable
        {"bytes 4294967299-4294967300/10", "", 416, 10}, // 64-bit offsets stay 64-bit
    };
    for (const Put& p : puts) {
        Reply r = put(url, p.body, p.contentRange);
        EXPECT_EQ(r.status, p.status) << p.contentRange << ": " << r.body;
        EXPECT_EQ(service.transfer(key)["files"][0]["held"].asUInt64(), p.held) << p.contentRange;
    }
    // The sender learns what the store holds.
    Json::Value resumed =
        exchange("send", "snd", stateRequest(key, "transfer", SenderPort, {{"a.bin", 10}}));
    // The store already holds all 10 bytes, so the resumed answer starts the file at 10.
    EXPECT_EQ(sentOf(resumed), (std::vector<std::uint64_t>{10}));

    struct Get
    {
        std::string range;
        long status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Get> gets = {
        {"", 200, "0123456789", ""},
        {"bytes=4-", 206, "456789", "bytes 4-9/10"},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=10-", 206, "", "bytes */10"},
        {"bytes=11-", 416, "", "bytes */10"},
        {"bytes=4294967297-", 416, "", "bytes */10"},
        {"pages=1-2", 200, "0123456789", ""},
    };
    for (const Get& g : gets) {
        Reply r = get(url, g.range);
        EXPECT_EQ(r.status, g.status) << g.range;
        // The body of a 416 is not checked.
        if (g.status != 416) {
            EXPECT_EQ(r.body, g.body) << g.range;
        }
        // Headers are looked up by lower-case name; an absent Content-Range compares as "".
        EXPECT_EQ(r.headers.count("content-range") ? r.headers["content-range"] : "",
                  g.contentRange)
            << g.range;
    }
    // A relay id that no key handed out is 404, for both reading and writing.
    EXPECT_EQ(get(service.transferUrl() + "relay/00ff/0").status, 404);
    EXPECT_EQ(put(service.transferUrl() + "relay/00ff/0", "x").status, 404);
    // A path with ".." segments is 404 as well, rather than reaching a file outside the store.
    EXPECT_EQ(put(service.transferUrl() + "relay/../../etc/0", "x").status, 404);
}

TEST_F(TransferServiceTest, RelayedBodiesLargerThanMemoryLimitsAreStreamedToDisk)
{
    // Bigger than the double's in-memory body limit of 64 MiB.
    const std::uint64_t size = 80ULL * 1024 * 1024;
    // 80 MiB is 83886080 bytes, in one file of an upload key.
    const std::string key = createKey("upload", {{"big.bin", size}});
    Json::Value answer =
        exchange("send", "snd", stateRequest(key, "transfer", SenderPort, {{"big.bin", size}}));
    const std::string url = relayUrl(answer["file"][0]["url"].asString());
    std::string body(size, '\0');
    // The byte depends both on its position and on its 4096-byte block, so a shifted or repeated
    // block would not match the tail checked below.
    for (std::uint64_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    Reply r = put(url, body);
    ASSERT_EQ(r.status, 200) << r.body;
    // The PUT's reply reports how many bytes the store holds, here all of them.
    EXPECT_EQ(r.json()["held"].asUInt64(), size);
    Json::Value done =
        exchange("send", "snd", stateRequest(key, "complete", SenderPort, {{"big.bin", size}}));
    EXPECT_EQ(done["state"], "complete");
    // The last 5000 bytes must come back exactly from the stored file.
    Reply tail = get(url, "bytes=" + std::to_string(size - 5000) + "-");
    ASSERT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, body.substr(size - 5000));
}

// The double may hold far fewer descriptors than the relay stores files.
class TransferServiceFewDescriptors : public TransferServiceTest
{
protected:
    // The limit given to the double at start-up; each upload below uses three times as many files.
    static constexpr int MaxOpenFiles = 64;
    TransferServiceFewDescriptors()
        : TransferServiceTest({"--max-open-files", std::to_string(MaxOpenFiles)})
    {
    }
};

TEST_F(TransferServiceFewDescriptors, RelayedFilesHoldNoDescriptorBetweenRequests)
{
    // Two uploads one after the other, each of more files than the limit.
    const int count = 3 * MaxOpenFiles;
    std::vector<FileSpec> files;
    // 192 files named "f0" to "f191", 5 bytes each.
    for (int i = 0; i < count; ++i)
        files.push_back({"f" + std::to_string(i), 5});
    // A second upload after the first checks that the descriptors of the first were released.
    for (int upload = 0; upload < 2; ++upload) {
        SCOPED_TRACE("upload " + std::to_string(upload));
        const std::string key = createKey("upload", files);
        Json::Value answer =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        ASSERT_EQ(answer["state"], "transfer");
        ASSERT_EQ(answer["file"].size(), files.size());
        for (int i = 0; i < count; ++i) {
            // A 5-byte body per file: for i = 5, "10005" minus its first character gives "0005",
            // so the body is "p0005".
            Reply r = put(relayUrl(answer["file"][i]["url"].asString()),
                          "p" + std::to_string(10000 + i).substr(1));
            ASSERT_EQ(r.status, 200) << i << ": " << r.body;
        }
        EXPECT_EQ(
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
            "complete");
        Json::Value fetch = exchange("recv", "rcv", stateRequest(key, "transfer", ReceiverPort));
        ASSERT_EQ(fetch["state"], "transfer");
        // Checks the first, middle and last files (0, 96 and 191) from the receiver's side.
        for (int i : {0, count / 2, count - 1}) {
            EXPECT_EQ(get(relayUrl(fetch["file"][i]["url"].asString())).body,
                      "p" + std::to_string(10000 + i).substr(1))
                << i;
        }
    }
}

TEST_F(TransferServiceTest, AReceiverFollowsAnUploadThatIsUnderWay)
{
    struct Case
    {
        std::string what;
        // After the receiver's GET took the first bytes: the rest arrives, or
        // the sender gives up.
        bool rest;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{{"the rest arrives", true, "abcdefghij"},
                                           {"the sender cancels", false, "abc"}}) {
        SCOPED_TRACE(c.what);
        const std::vector<FileSpec> files = {{"a.bin", 10}};
        const std::string key = createKey("upload", files);
        // The receiver asks before the sender has uploaded anything, so its request is held.
        auto early = exchangeLater("recv", "rcv", stateRequest(key, "transfer", ReceiverPort));
        ASSERT_TRUE(waitExchanges(key, "rcv", 1));
        Json::Value upload =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        ASSERT_EQ(upload["state"], "transfer");
        const std::string url = relayUrl(upload["file"][0]["url"].asString());
        // The first bytes release the receiver; it fetches while they come.
        ASSERT_EQ(put(url, "abc").status, 200);
        Json::Value fetch = early.get();
        ASSERT_EQ(fetch["state"], "transfer");
        // The part from "/transfer/" on is the path under which the double logs requests.
        const std::string path = url.substr(url.find("/transfer/"));
        const std::size_t before = service.requests(path).size();
        auto reply = std::async(std::launch::async, [this, url] { return get(url); });
        // Waits until the GET has reached the double, so the rest or the cancel comes while it is
        // being served.
        ASSERT_TRUE(service.waitForRequests(path, before + 1));
        if (c.rest) {
            // The remaining 7 bytes continue from offset 3, completing the file.
            ASSERT_EQ(put(url, "defghij", "bytes 3-9/10").status, 200);
        } else {
            EXPECT_EQ(exchange("send", "snd", stateRequest(key, "cancel", SenderPort))["state"],
                      "cancel");
        }
        Reply got = reply.get();
        if (c.rest) {
            EXPECT_EQ(got.body, c.body);
        } else {
            // The cancel may overtake the bytes on their way to the receiver:
            // it gets at most what was uploaded, never more.
            EXPECT_EQ(c.body.compare(0, got.body.size(), got.body), 0) << got.body;
            EXPECT_LE(got.body.size(), c.body.size());
        }
        // The GET ends cleanly with 200 only when the rest arrives; after a cancel it must end
        // with a transport error or another status.
        EXPECT_EQ(got.curlCode == 0 && got.status == 200, c.rest) << got.curlCode;
    }
}

TEST_F(TransferServiceTest, StoreTransfersLetTheSenderUploadAloneAndAnyReceiverFetch)
{
    // Each string literal converts into a std::string per pass. Hybrid keys also use the store on
    // their primary channel.
    for (const std::string mode : {"upload", "hybrid"}) {
        SCOPED_TRACE(mode);
        const std::vector<FileSpec> files = {{"x", 3}, {"y", 4}};
        const std::string key = createKey(mode, files);
        // A receiver asking early waits for the whole upload.
        auto early = exchangeLater(
            "recv", "rcv", stateRequest(key, "transfer", ReceiverPort, {{"x", 1}, {"y", 0}}));
        // The sender uploads alone; no receiver has to pair with it first.
        Json::Value upload =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        ASSERT_EQ(upload["state"], "transfer");
        // The store is empty, so both files start at 0.
        EXPECT_EQ(sentOf(upload), (std::vector<std::uint64_t>{0, 0}));
        // "xyz" is all 3 bytes of "x"; "y" stays empty.
        ASSERT_EQ(put(relayUrl(upload["file"][0]["url"].asString()), "xyz").status, 200);
        // Not all there: the sender is asked for another round.
        Json::Value partial =
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files));
        // With "y" missing, the sender's "complete" draws another "transfer" round.
        EXPECT_EQ(partial["state"], "transfer");
        // The new round starts "x" at its full 3 bytes and "y" at 0.
        EXPECT_EQ(sentOf(partial), (std::vector<std::uint64_t>{3, 0}));
        ASSERT_EQ(put(relayUrl(partial["file"][1]["url"].asString()), "abcd").status, 200);
        EXPECT_EQ(
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
            "complete");

        // The early receiver is released only after the whole upload is complete.
        Json::Value first = early.get();
        ASSERT_EQ(first["state"], "transfer");
        // It reported 1 byte of "x", so "x" resumes at 1 and "y" at 0.
        EXPECT_EQ(sentOf(first), (std::vector<std::uint64_t>{1, 0}));
        EXPECT_EQ(first["peer_device_id"], "snd");
        // From byte 1 of "xyz" comes "yz".
        EXPECT_EQ(get(relayUrl(first["file"][0]["url"].asString()), "bytes=1-").body, "yz");
        EXPECT_EQ(get(relayUrl(first["file"][1]["url"].asString())).body, "abcd");
        EXPECT_EQ(
            exchange("recv", "rcv", stateRequest(key, "complete", ReceiverPort, files))["state"],
            "complete");
        // Another device fetches the same upload on its own.
        Json::Value second = exchange("recv", "rcv2", stateRequest(key, "transfer", ReceiverPort));
        EXPECT_EQ(second["state"], "transfer");
        // A second receiver is handed the same store URLs as the first.
        EXPECT_EQ(urlsOf(second), urlsOf(first));
        EXPECT_EQ(exchange("recv", "rcv2", stateRequest(key, "cancel", ReceiverPort))["state"],
                  "cancel");
        // After its completion, "rcv" coming back is told "complete", whatever rcv2 did.
        EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "transfer", ReceiverPort))["state"],
                  "complete");
    }
}

TEST_F(TransferServiceTest, AStoreReceiversNextTaskStartsANewPartFromWhatItHolds)
{
    struct Case
    {
        // How the receiver's first task ended its part.
        std::string word;
        // What the next task reports holding of the file.
        std::uint64_t held;
    };
    // Cancel and fail leave 4 bytes held; after complete the next task starts from nothing.
    for (const Case& c : std::vector<Case>{{"cancel", 4}, {"fail", 4}, {"complete", 0}}) {
        SCOPED_TRACE(c.word);
        const std::vector<FileSpec> files = {{"a.bin", 10}};
        const std::string key = createKey("upload", files);
        // Stops the loop pass if the upload helper failed.
        ASSERT_NO_FATAL_FAILURE(uploadWhole(key, files, "abcdefghij"));

        // The first task reports 4 of 10 bytes.
        Json::Value first = stateRequest(key, "transfer", ReceiverPort, {{"a.bin", 4}});
        ASSERT_EQ(exchange("recv", "rcv", first)["state"], "transfer");
        // The same request as the first task, same task_time included, with only the state word
        // changed.
        Json::Value ending = first;
        ending["state"] = c.word;
        // A "complete" reports the whole file rather than 4 bytes.
        if (c.word == "complete")
            ending["file"] = fileList(files);
        ASSERT_EQ(exchange("recv", "rcv", ending)["state"], c.word);
        // The task that ended its part hears its end word again.
        EXPECT_EQ(exchange("recv", "rcv", first)["state"], c.word);

        // A new task of the same device: a resume, or the key typed again.
        Json::Value query = stateRequest(key, "query", ReceiverPort);
        // A task_time different from the first task's is what makes this a new task.
        query["task_time"] = Json::UInt64(1700000009000ULL);
        Json::Value listed = exchange("recv", "rcv", query);
        EXPECT_EQ(listed["state"], "query");
        ASSERT_EQ(listed["file"].size(), 1u);
        EXPECT_EQ(listed["file"][0]["name"], "a.bin");
        // The new task clears the receiver's recorded end word.
        EXPECT_EQ(service.transfer(key)["receivers"]["rcv"]["end"], "");
        Json::Value resume = query;
        resume["state"] = "transfer";
        // What the new task holds decides where its part starts.
        resume["file"] = fileList({{"a.bin", c.held}});
        Json::Value again = exchange("recv", "rcv", resume);
        ASSERT_EQ(again["state"], "transfer");
        EXPECT_EQ(sentOf(again), (std::vector<std::uint64_t>{c.held}));
        // For 4 held, bytes from 4 give "efghij"; for 0, the whole file.
        EXPECT_EQ(get(relayUrl(again["file"][0]["url"].asString()),
                      "bytes=" + std::to_string(c.held) + "-")
                      .body,
                  std::string("abcdefghij").substr(c.held));
        resume["state"] = "complete";
        resume["file"] = fileList(files);
        EXPECT_EQ(exchange("recv", "rcv", resume)["state"], "complete");
        // The record now carries the new task's time.
        EXPECT_EQ(service.transfer(key)["receivers"]["rcv"]["task_time"].asUInt64(),
                  1700000009000ULL);
    }
}

TEST_F(TransferServiceTest, RelayPolicyOnADirectKeyWaitsForTheReceiverThenRelays)
{
    const std::vector<FileSpec> files = {{"doc.pdf", 6}};
    const std::string key = createKey("direct", files);
    Json::Value changes(Json::objectValue);
    changes["route"] = "relay";
    changes["no_retry"] = true;
    changes["parallel"] = false;
    // Route relay on a direct key; the set call returns the key's resulting policy.
    EXPECT_EQ(service.setTransferPolicy(changes, key)["route"], "relay");

    auto sender = exchangeLater("send", "snd", stateRequest(key, "transfer", SenderPort, files));
    ASSERT_TRUE(waitExchanges(key, "sender", 1));
    // A relay route still waits for a receiver before the sender may upload.
    EXPECT_EQ(service.transfer(key)["phase"], "waiting");
    // The receiver's query is what releases the held sender.
    EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "query", ReceiverPort))["state"], "query");
    Json::Value upload = sender.get();
    ASSERT_EQ(upload["state"], "transfer");
    // The answer carries the policy's no_retry and single-stream settings.
    EXPECT_TRUE(upload["no_retry"].asBool());
    EXPECT_FALSE(upload["parallel_transfer"].asBool());
    EXPECT_EQ(upload["peer_device_id"], "rcv");

    auto receiver =
        exchangeLater("recv", "rcv", stateRequest(key, "transfer", ReceiverPort, {{"doc.pdf", 2}}));
    // The receiver's "transfer" is its 2nd exchange after the query, and it stays held until the
    // upload completes.
    ASSERT_TRUE(waitExchanges(key, "rcv", 2));
    const std::string url = relayUrl(upload["file"][0]["url"].asString());
    // "PDF" is a whole-body PUT from offset 0, and the ranged PUT continues it.
    ASSERT_EQ(put(url, "PDF").status, 200);
    ASSERT_EQ(put(url, "-1.7", "bytes 2-6/6").status, 200);
    EXPECT_EQ(exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
              "complete");
    Json::Value download = receiver.get();
    ASSERT_EQ(download["state"], "transfer");
    // The receiver reported 2 bytes, so its part starts at 2.
    EXPECT_EQ(sentOf(download), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(get(relayUrl(download["file"][0]["url"].asString()), "bytes=2-").body, "-1.7");
    EXPECT_EQ(exchange("recv", "rcv", stateRequest(key, "complete", ReceiverPort, files))["state"],
              "complete");
    EXPECT_EQ(service.transfer(key)["phase"], "complete");
}

TEST_F(TransferServiceTest, AnUnreachablePassiveSideMovesADirectKeyToTheRelay)
{
    struct Case
    {
        std::string what;
        std::string channel;
        bool blackListed;
        std::string expected;
    };
    // Two ways to make the passive sender unreachable on a direct key, plus the direct channel of
    // a hybrid key, where there is no relay to fall back on.
    for (const Case& c : std::vector<Case>{{"black-listed peer", "primary", true, "relay"},
                                           {"peer without a port", "primary", false, "relay"},
                                           {"direct channel", "direct", true, "fail"}}) {
        SCOPED_TRACE(c.what);
        const std::vector<FileSpec> files = {{"a", 5}};
        // A direct channel exists only on hybrid keys.
        const std::string key = createKey(c.channel == "direct" ? "hybrid" : "direct", files);
        // A listen port of 0 gives the sender no address to be reached at.
        Json::Value senderReq =
            stateRequest(key, "transfer", c.blackListed ? SenderPort : 0, files);
        Json::Value receiverReq = stateRequest(key, "transfer", ReceiverPort);
        if (c.blackListed)
            receiverReq["black_list"].append("127.0.0.1:" + std::to_string(SenderPort));
        auto [senderAnswer, receiver] = openBoth(key, c.channel, senderReq, receiverReq);
        if (c.expected == "fail") {
            EXPECT_EQ(senderAnswer["state"], "fail");
            EXPECT_EQ(receiver.get()["state"], "fail");
            continue;
        }
        ASSERT_EQ(senderAnswer["state"], "transfer");
        // The route in the record switches to the relay.
        EXPECT_EQ(service.transfer(key)["route"], "relay");
        const std::string url = relayUrl(senderAnswer["file"][0]["url"].asString());
        // The sender now uploads its 5 bytes to the store, and the receiver fetches them.
        ASSERT_EQ(put(url, "hello").status, 200);
        EXPECT_EQ(
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
            "complete");
        Json::Value download = receiver.get();
        ASSERT_EQ(download["state"], "transfer");
        EXPECT_EQ(get(relayUrl(download["file"][0]["url"].asString())).body, "hello");
    }
}

TEST_F(TransferServiceTest, HybridKeysOfferADirectChannelBesideTheStore)
{
    const std::vector<FileSpec> files = {{"a", 4}};
    // Builds a request for the hybrid key's direct channel.
    auto direct = [&](const std::string& key, const std::string& state, int port) {
        Json::Value r = stateRequest(key, state, port, files);
        r["mode"] = "direct";
        return r;
    };
    {
        SCOPED_TRACE("the direct records pair while the store upload runs");
        const std::string key = createKey("hybrid", files);
        // The store upload starts on the primary channel.
        Json::Value upload =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        ASSERT_EQ(upload["state"], "transfer");
        // The two direct-channel requests pair while the primary upload is still open.
        auto senderDirect = exchangeLater("send", "snd", direct(key, "transfer", SenderPort));
        Json::Value receiverDirect = exchange("recv", "rcv", direct(key, "transfer", ReceiverPort));
        Json::Value senderAnswer = senderDirect.get();
        EXPECT_EQ(receiverDirect["state"], "transfer");
        EXPECT_EQ(senderAnswer["state"], "transfer");
        EXPECT_EQ(urlsOf(receiverDirect), urlsOf(senderAnswer));
        // The direct URLs name a loopback peer, not the relay marker.
        EXPECT_EQ(urlsOf(receiverDirect)[0].rfind("http://127.0.0.1:", 0), 0u);
        // The direct route won: the sender cancels its store upload.
        EXPECT_EQ(exchange("send", "snd", stateRequest(key, "cancel", SenderPort, files))["state"],
                  "cancel");
        // Cancelling the primary channel leaves the direct channel running.
        EXPECT_EQ(service.transfer(key, "primary")["phase"], "canceled");
        EXPECT_EQ(service.transfer(key, "direct")["phase"], "running");
    }
    {
        SCOPED_TRACE("the store upload finished and the sender gave up its direct record");
        const std::string key = createKey("hybrid", files);
        // The sender's direct request is held while its store upload runs.
        auto senderDirect = exchangeLater("send", "snd", direct(key, "transfer", SenderPort));
        ASSERT_NO_FATAL_FAILURE(uploadWhole(key, files, "abcd"));
        // The held direct request has surely arrived before it is cancelled.
        ASSERT_TRUE(waitExchanges(key, "sender", 1, "direct"));
        EXPECT_EQ(exchange("send", "snd", direct(key, "cancel", SenderPort))["state"], "cancel");
        // The held direct request is answered "cancel" as well.
        EXPECT_EQ(senderDirect.get()["state"], "cancel");
        // The receiver's direct record fails over; its primary record fetches.
        EXPECT_EQ(exchange("recv", "rcv", direct(key, "transfer", ReceiverPort))["state"],
                  "cancel");
        // The primary channel fetches the finished upload.
        Json::Value fetch = exchange("recv", "rcv", stateRequest(key, "transfer", ReceiverPort));
        ASSERT_EQ(fetch["state"], "transfer");
        EXPECT_EQ(get(relayUrl(fetch["file"][0]["url"].asString())).body, "abcd");
    }
    {
        SCOPED_TRACE("the sender never joined the direct channel");
        const std::string key = createKey("hybrid", files);
        auto receiverDirect = exchangeLater("recv", "rcv", direct(key, "transfer", ReceiverPort));
        // The receiver waits on the direct channel, where the sender never comes.
        ASSERT_TRUE(waitExchanges(key, "rcv", 1, "direct"));
        Json::Value upload =
            exchange("send", "snd", stateRequest(key, "transfer", SenderPort, files));
        ASSERT_EQ(put(relayUrl(upload["file"][0]["url"].asString()), "abcd").status, 200);
        EXPECT_EQ(
            exchange("send", "snd", stateRequest(key, "complete", SenderPort, files))["state"],
            "complete");
        // Once the store upload completes, the waiting direct receiver is told "fail".
        EXPECT_EQ(receiverDirect.get()["state"], "fail");
    }
}

// A double that names the addresses the devices report, as the service does
// for devices on hosts of their own. The reported addresses are loopback ones
// here too; nothing connects to them in this test.
class TransferServiceReportedAddress : public TransferServiceTest
{
protected:
    TransferServiceReportedAddress()
        : TransferServiceTest({"--listen", "127.0.0.2", "--direct-address", "reported"})
    {
    }

    // Takes the request by value and returns the copy, with device_ip only when one is given; an
    // empty string leaves the member out.
    static Json::Value withAddress(Json::Value request, const std::string& deviceIp)
    {
        if (!deviceIp.empty())
            request["device_ip"] = deviceIp;
        return request;
    }
};

TEST_F(TransferServiceReportedAddress, DirectUrlsNameThePassiveSidesReportedAddress)
{
    // Confirms the double really listens on 127.0.0.2.
    EXPECT_EQ(service.baseUrl().rfind("http://127.0.0.2:", 0), 0u) << service.baseUrl();
    // Keys lead back to the address the double listens on.
    Json::Value keyRequest(Json::objectValue);
    keyRequest["mode"] = "direct";
    // The key's server is the listen address followed by the transfer path.
    EXPECT_EQ(api("key/create", keyRequest).json()["server"].asString(),
              service.baseUrl() + "/transfer/ts1/");

    const std::vector<FileSpec> files = {{"a", 4}, {"b", 7}};
    for (const std::string passiveSide : {"sender", "receiver"}) {
        SCOPED_TRACE(passiveSide + " passive");
        const std::string key = createKey("direct", files);
        Json::Value changes(Json::objectValue);
        changes["passive_side"] = passiveSide;
        service.setTransferPolicy(changes, key);

        auto sender = exchangeLater(
            "send", "snd",
            withAddress(stateRequest(key, "transfer", SenderPort, files), "127.0.0.7"));
        ASSERT_TRUE(waitExchanges(key, "sender", 1));
        Json::Value receiver = exchange(
            "recv", "rcv", withAddress(stateRequest(key, "transfer", ReceiverPort), "127.0.0.9"));
        Json::Value senderAnswer = sender.get();
        ASSERT_EQ(receiver["state"], "transfer");
        ASSERT_EQ(senderAnswer["state"], "transfer");
        // URLs name the passive side's reported address and its listen port.
        const std::string origin = passiveSide == "sender"
                                       ? "http://127.0.0.7:" + std::to_string(SenderPort) + "/"
                                       : "http://127.0.0.9:" + std::to_string(ReceiverPort) + "/";
        for (const std::string& url : urlsOf(receiver))
            EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
        EXPECT_EQ(urlsOf(senderAnswer), urlsOf(receiver));
        const Json::Value t = service.transfer(key);
        // The reported addresses are stored in each side's record.
        EXPECT_EQ(t["sender"]["device_ip"], "127.0.0.7");
        EXPECT_EQ(t["receivers"]["rcv"]["device_ip"], "127.0.0.9");
    }
}

TEST_F(TransferServiceReportedAddress, AnAddressThePeerCouldNotReachOrNoAddressEndsTheDirectRoute)
{
    const std::vector<FileSpec> files = {{"a", 5}};
    const std::string senderHost = "127.0.0.7:" + std::to_string(SenderPort);
    struct Case
    {
        std::string what;
        std::string senderIp;
        std::string blackListed;
        // On the primary channel of a direct key the route moves to the relay;
        // on the direct channel of a hybrid key the transfer fails.
        std::string channel;
        std::string expected;
    };
    // Each case gives a reported address, a black-listed host, a channel and the expected outcome.
    // Black-listing loopback does not match the reported address that the URL named, so that
    // transfer goes ahead.
    const std::vector<Case> cases = {
        {"reported address black-listed", "127.0.0.7", senderHost, "primary", "relay"},
        {"reported address black-listed, direct channel", "127.0.0.7", senderHost, "direct",
         "fail"},
        {"loopback black-listed: not the address the URL named", "127.0.0.7",
         "127.0.0.1:" + std::to_string(SenderPort), "direct", "transfer"},
        {"no address reported", "", "", "primary", "relay"},
        {"an address that is no IPv4 address", "127.0.0.7/../x", "", "direct", "fail"},
        {"a host name", "peer.example", "", "direct", "fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A direct channel needs a hybrid key.
        const std::string key = createKey(c.channel == "direct" ? "hybrid" : "direct", files);
        Json::Value senderReq =
            withAddress(stateRequest(key, "transfer", SenderPort, files), c.senderIp);
        Json::Value receiverReq =
            withAddress(stateRequest(key, "transfer", ReceiverPort), "127.0.0.9");
        if (!c.blackListed.empty())
            receiverReq["black_list"].append(c.blackListed);
        // openBoth holds the sender first, and the receiver's arrival decides the outcome.
        auto [senderAnswer, receiver] = openBoth(key, c.channel, senderReq, receiverReq);
        if (c.expected == "relay") {
            ASSERT_EQ(senderAnswer["state"], "transfer");
            EXPECT_EQ(service.transfer(key)["route"], "relay");
            // The relayed answer names the marker instead of a device address.
            EXPECT_EQ(senderAnswer["file"][0]["url"].asString().rfind("http://{SERVER_IP}/", 0),
                      0u);
            // The test ends the relayed transfer by cancelling, and the receiver hears it.
            EXPECT_EQ(exchange("send", "snd", stateRequest(key, "cancel", SenderPort))["state"],
                      "cancel");
            EXPECT_EQ(receiver.get()["state"], "cancel");
            continue;
        }
        EXPECT_EQ(senderAnswer["state"], c.expected);
        Json::Value receiverAnswer = receiver.get();
        EXPECT_EQ(receiverAnswer["state"], c.expected);
        if (c.expected == "transfer") {
            // When the route holds, the URL names the sender's reported address and port.
            EXPECT_EQ(urlsOf(receiverAnswer)[0].rfind("http://" + senderHost + "/", 0), 0u);
        }
    }
}

TEST_F(TransferServiceTest, PolicyRequestsAreChecked)
{
    const std::string key = createKey("direct", {{"a", 1}});
    struct Case
    {
        std::string body;
        long status;
    };
    // parallel_number is accepted at 64 and refused at 0 and 65. A number key, or a key that is
    // not a key, is refused too; without a key the change goes to the default policy.
    const std::vector<Case> cases = {
        {R"({"route":"pigeon"})", 400},
        {R"({"passive_side":"both"})", 400},
        {R"({"parallel":"yes"})", 400},
        {R"({"parallel_number":0})", 400},
        {R"({"parallel_number":65})", 400},
        {R"({"key":5})", 400},
        {R"({"key":"000000","route":"relay"})", 404},
        {R"({"key":")" + key + R"(","parallel_number":64})", 200},
        {R"({"no_retry":true})", 200},
    };
    for (const Case& c : cases) {
        // Posts straight to the control path, with neither API key nor credentials.
        Reply r =
            LoopbackHttp::call("POST", service.baseUrl() + "/control/transfer-policy", c.body);
        EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
    }
    // A key's own policy started from the default of its time and keeps
    // only what was set for it; the default changed afterwards.
    Json::Value all = service.transfers();
    // The key's own policy keeps the 64 set for it.
    EXPECT_EQ(all["keys"][key]["policy"]["parallel_number"].asInt(), 64);
    // no_retry was set on the default after the key was made, so the key does not have it.
    EXPECT_FALSE(all["keys"][key]["policy"]["no_retry"].asBool());
    EXPECT_TRUE(all["default_policy"]["no_retry"].asBool());
    // Reset restores the default policy and drops all keys.
    service.reset();
    EXPECT_FALSE(service.transfers()["default_policy"]["no_retry"].asBool());
    EXPECT_EQ(service.transfers()["keys"].size(), 0u);
}

TEST_F(TransferServiceTest, ScriptsAnswerForTransferPathsBeforeTheServer)
{
    const std::string key = createKey("upload", {{"a", 4}});
    // One scripted answer with values the real server would not give, such as a negative
    // parallel_number.
    Json::Value hostile(Json::arrayValue);
    Json::Value step(Json::objectValue);
    step["body"]["state"] = "transfer";
    step["body"]["parallel_number"] = -3;
    step["body"]["file"][0]["url"] = "http://{SERVER_IP}/nowhere";
    hostile.append(step);
    // Scripts for the send path answer before the server does.
    service.script("/transfer/ts1/send", hostile);
    Json::Value scripted =
        exchange("send", "snd", stateRequest(key, "transfer", SenderPort, {{"a", 4}}));
    // The scripted answer comes back as written.
    EXPECT_EQ(scripted["parallel_number"].asInt(), -3);
    // The only script step is used up, so this exchange reaches the real server.
    Json::Value real =
        exchange("send", "snd", stateRequest(key, "transfer", SenderPort, {{"a", 4}}));
    ASSERT_EQ(real["state"], "transfer");

    // A scripted answer to a relay upload stores nothing.
    const std::string path =
        real["file"][0]["url"].asString().substr(std::string("http://{SERVER_IP}").size());
    Json::Value refuse(Json::arrayValue);
    Json::Value status(Json::objectValue);
    status["status"] = 503;
    refuse.append(status);
    // A 503 for the next PUT to this relay path only.
    service.script(path, refuse, "PUT");
    const std::string url = service.baseUrl() + path;
    EXPECT_EQ(put(url, "abcd").status, 503);
    // The refused PUT stored nothing.
    EXPECT_EQ(service.transfer(key)["files"][0]["held"].asUInt64(), 0u);
    // With the script used up, the next PUT stores all 4 bytes.
    EXPECT_EQ(put(url, "abcd").status, 200);
    EXPECT_EQ(service.transfer(key)["files"][0]["held"].asUInt64(), 4u);
    Json::Value recorded = service.requests(path);
    // Both PUTs are logged, the scripted one too, with an empty recorded body.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0]["method"], "PUT");
    EXPECT_EQ(recorded[0]["body"], "");
}

TEST(TransferServiceShutdown, HeldExchangesDoNotKeepTheDoubleFromStopping)
{
    // Declared outside the scope so it outlives the double and can be read after it stopped.
    std::future<Reply> held;
    {
        // A double of its own, outside the fixture, so its destructor runs inside this test.
        TestService service;
        service.addDevice("snd", "p-snd");
        Reply token = LoopbackHttp::call(
            "POST", service.apiUrl() + "auth/device", "",
            {"Velkaro-Key: " + service.apiKey(), "Authorization: Basic " + base64("snd:p-snd")});
        Reply key = LoopbackHttp::call(
            "POST", service.apiUrl() + "key/create", "{}",
            {"Velkaro-Key: " + service.apiKey(),
             "Authorization: Bearer " + token.json()["access_token"].asString()});
        const std::string body =
            text(stateRequest(key.json()["key"].asString(), "transfer", SenderPort));
        // Copies url and body into the lambda, because the service is destroyed while the call is
        // still open.
        held = std::async(std::launch::async, [url = service.transferUrl(), body] {
            return LoopbackHttp::call("POST", url + "send", body,
                                      {"Authorization: Basic " + base64("snd:p-snd")});
        });
        // Waits until the held "transfer" is the sender's first exchange before the double is
        // stopped.
        ASSERT_TRUE(service.waitForTransfers([&](const Json::Value& all) {
            return all["keys"][key.json()["key"].asString()]["channels"]["primary"]["sender"]
                      ["exchanges"]
                          .asUInt() == 1;
        }));
    }
    // The double stopped (the destructor waited for it) and closed the exchange unanswered.
    EXPECT_EQ(held.get().status, 0);
}
