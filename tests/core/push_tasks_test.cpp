// The key, push and device-list tasks against the service double: what they
// send, what they read back, and the errors they name.

#include "push_Fixture.h"

#include "velkaro/service/CloseNearbyTask.h"
#include "velkaro/service/DeleteKeyTask.h"
#include "velkaro/service/GetDeviceListTask.h"
#include "velkaro/service/PictureTransfer.h"
#include "velkaro/service/PublishNearbyTask.h"
#include "velkaro/service/PushKeyTask.h"
#include "velkaro/service/QueryFriendTask.h"
#include "velkaro/service/QueryPushKeyTask.h"
#include "velkaro/service/ReplyPushKeyTask.h"
#include "velkaro/service/SearchNearbyTask.h"

#include <gmock/gmock.h>

#include <functional>

using namespace Velkaro;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Devices = std::vector<DeviceInfo>;

// Reads the task's value slot 256 as a device list. The reference points into the task, so it
// lives only as long as the task and shows its latest run.
const Devices& devicesOf(const BaseTask& task)
{
    return *static_cast<const Devices*>(task.getValueAddress(256));
}

std::vector<std::string> idsOf(const Devices& devices)
{
    std::vector<std::string> ids;
    for (const DeviceInfo& d : devices)
        ids.push_back(d.deviceId);
    return ids;
}

class PushTasks : public PushTest::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        registerDevice(credential, "dev-a");
    }

    // The path of the newest request the double saw.
    std::string lastPath()
    {
        // Requests accumulate in order, so the last element is the newest; with none, an empty
        // path is returned.
        const Json::Value all = service.requests();
        return all.empty() ? std::string() : all[all.size() - 1]["path"].asString();
    }

    DeviceCredential credential;
};

} // namespace

TEST_F(PushTasks, KeyErrorsAreNamedByTheTaskThatPostedThem)
{
    Json::Value plainText(Json::objectValue);
    plainText["raw_body"] = "not json";
    // codes is the full sequence a run reports. A null path leaves the double to answer by its own
    // rules.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<BaseTask>()> make;
        // Scripted answers for the task's path; null: the double's own answer.
        const char* path;
        Json::Value script;
        std::vector<int> codes;
    } cases[] = {
        {"delete of an unknown key",
         [] { return std::make_unique<DeleteKeyTask>(L"900001"); },
         nullptr,
         Json::Value(),
         {522, 259}},
        {"query of an unknown key",
         [] { return std::make_unique<QueryPushKeyTask>(L"900001"); },
         nullptr,
         Json::Value(),
         {522, 259}},
        {"push of an unknown key",
         [] { return std::make_unique<PushKeyTask>(L"900001", "dev-b", L"", nullptr, 0); },
         nullptr,
         Json::Value(),
         {259}},
        {"reply to an unknown key",
         [] { return std::make_unique<ReplyPushKeyTask>(L"900001", true); },
         nullptr,
         Json::Value(),
         {259}},
        {"push accepted but not delivered",
         [] { return std::make_unique<PushKeyTask>(L"900001", "dev-b", L"", nullptr, 0); },
         "/api/v1/key/push/900001/dev-b",
         steps({step(200, "{}")}),
         {522, 259}},
        {"delete while the service fails",
         [] { return std::make_unique<DeleteKeyTask>(L"900001"); },
         "/api/v1/key/delete/900001",
         steps({step(503), step(503), step(503)}),
         {515, 259}},
        {"query answered with text",
         [] { return std::make_unique<QueryPushKeyTask>(L"900001"); },
         "/api/v1/key/push/query/900001",
         steps({plainText, plainText, plainText}),
         {514, 259}},
    };
    // Scripts set for one case are kept on its own path, so they do not affect the cases that use
    // the double's own answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path)
            service.script(c.path, c.script);
        std::unique_ptr<BaseTask> task = c.make();
        EXPECT_EQ(run(*task, credential), c.codes);
    }

    // The same number names different errors in different tasks.
    EXPECT_STREQ(DeleteKeyTask(L"1").codeName(522), "ERROR_NO_EXIST_KEY");
    EXPECT_STREQ(QueryPushKeyTask(L"1").codeName(522), "ERROR_NO_EXIST_KEY");
    EXPECT_STREQ(PushKeyTask(L"1", "d", L"", nullptr, 0).codeName(522), "ERROR_SEND_KEY_FAILED");
    EXPECT_STREQ(PushKeyTask(L"1", "d", L"", nullptr, 0).codeName(517), "ERROR_REQUIRED_LOGIN");
}

// Worked examples of the encoding: a space becomes '+', '~' becomes %7E and '/' becomes %2F, also
// in the target device segment.
TEST_F(PushTasks, KeysAndTargetDevicesAreEncodedInThePath)
{
    const struct
    {
        std::function<std::unique_ptr<BaseTask>()> make;
        const char* path;
    } cases[] = {
        {[] { return std::make_unique<DeleteKeyTask>(L"12 34"); }, "/api/v1/key/delete/12+34"},
        {[] { return std::make_unique<QueryPushKeyTask>(L"k~1"); }, "/api/v1/key/push/query/k%7E1"},
        {[] { return std::make_unique<ReplyPushKeyTask>(L"a/b", 0); },
         "/api/v1/key/push/reply/a%2Fb"},
        // The target is a path segment too: it cannot reach another path.
        {[] { return std::make_unique<PushKeyTask>(L"a b", "../dev 1", L"", nullptr, 0); },
         "/api/v1/key/push/a+b/..%2Fdev+1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<BaseTask> task = c.make();
        // The run's codes are ignored; only the path it requested matters here.
        run(*task, credential);
        EXPECT_EQ(lastPath(), c.path);
    }
}

TEST_F(PushTasks, APushCarriesOnlyTheCommentAndThumbnailItWasGiven)
{
    const std::string path = "/api/v1/key/push/123456/dev-b";
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    const struct
    {
        const char* name;
        // jsoncpp's getMemberNames returns names in sorted order, so the expected members are
        // listed alphabetically.
        std::function<std::unique_ptr<PushKeyTask>()> make;
        std::vector<std::string> members;
        const char* comment;
        const char* thumbnail;
    } cases[] = {
        {"nothing but the key",
         [] {
             // An empty comment and an empty thumbnail leave both out of the body, as do a null
             // comment with null bytes below.
             return std::make_unique<PushKeyTask>(L"123456", "dev-b", L"",
                                                  std::vector<unsigned char>());
         },
         {"task_time"},
         nullptr,
         nullptr},
        {"null comment and bytes",
         [] { return std::make_unique<PushKeyTask>(L"123456", "dev-b", nullptr, nullptr, 0); },
         {"task_time"},
         nullptr,
         nullptr},
        {"comment and thumbnail",
         [&jpeg] {
             // The wide comment must arrive as the UTF-8 bytes given two lines below.
             return std::make_unique<PushKeyTask>(L"123456", "dev-b", L"Gr\u00fc\u00dfe \u2713",
                                                  jpeg);
         },
         {"comment", "task_time", "thumbnail"},
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x9C\x93",
         // Unpadded, as every Base64 of the client.
         "/9j/4A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer naming dev-b as the receiver is what makes the push succeed. Compare "push
        // accepted but not delivered", whose empty object gives 522.
        service.script(path, steps({step(200, R"({"received_device_id":"dev-b"})")}));
        std::unique_ptr<PushKeyTask> task = c.make();
        EXPECT_EQ(run(*task, credential), std::vector<int>{257});
        EXPECT_EQ(boost::any_cast<PushKeyTask::PushResult>(task->getValue(256)),
                  PushKeyTask::NoReply);

        const Json::Value sent = service.requests(path);
        ASSERT_FALSE(sent.empty());
        // Requests of all cases accumulate on the path, so the newest one belongs to this case.
        const Json::Value body = bodyOf(sent[sent.size() - 1]);
        EXPECT_EQ(body.getMemberNames(), c.members);
        if (c.comment) {
            EXPECT_EQ(body["comment"].asString(), c.comment);
        }
        if (c.thumbnail) {
            EXPECT_EQ(body["thumbnail"].asString(), c.thumbnail);
        }
    }
}

TEST_F(PushTasks, AQueriedKeyPrefersItsInlineThumbnailToItsAddress)
{
    const std::string path = "/api/v1/key/push/query/654321";
    const std::string thumbPath = "/thumbs/654321.jpg";
    const std::string thumbUrl = service.baseUrl() + thumbPath;
    // Builds a query answer with every field set. inline64 is the inline thumbnail; an empty
    // string there counts as no inline thumbnail.
    const auto answer = [&](const char* inline64, bool withUrl) {
        Json::Value a(Json::objectValue);
        a["key"] = "654321";
        a["expires_time"] = 1700000600;
        a["file_number"] = 3;
        // Five billion does not fit in 32 bits, so fileSize is checked against truncation.
        a["file_size"] = Json::UInt64(5000000000ULL);
        a["comment"] = "f\xC3\xBCr dich";
        a["sent_time"] = 1700000000;
        a["device_id"] = "dev-sender";
        a["device_name"] = "desk";
        a["profile_name"] = "\xE2\x9C\x93 Anna";
        a["os_type"] = "windows";
        a["thumbnail"] = inline64;
        if (withUrl)
            a["thumbnail_url"] = thumbUrl;
        Json::Value s(Json::objectValue);
        s["body"] = a;
        return steps({s});
    };
    Json::Value picture(Json::objectValue);
    picture["raw_body"] = "URLBYTES";
    Json::Value missing(Json::objectValue);
    missing["status"] = 404;

    const struct
    {
        const char* name;
        Json::Value script;
        Json::Value pictureScript;
        std::string thumbnail;
        // Inline data wins and nothing is downloaded. An address alone is downloaded once. A
        // failing download still ends in success, with an empty thumbnail.
        size_t downloads;
    } cases[] = {
        {"inline and address", answer("QUJD", true), steps({picture}), "ABC", 0},
        {"address only", answer("", true), steps({picture}), "URLBYTES", 1},
        {"address that fails", answer("", true), steps({missing}), "", 1},
        {"neither", answer("", false), Json::Value(), "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset clears recorded requests, so downloads are counted per case. It also drops the
        // registration, hence registering again.
        service.reset();
        registerDevice(credential, "dev-a");
        service.script(path, c.script);
        if (!c.pictureScript.isNull())
            service.script(thumbPath, c.pictureScript, "GET");
        QueryPushKeyTask task(L"654321");
        EXPECT_EQ(run(task, credential), std::vector<int>{257});
        const auto info = boost::any_cast<QueryPushKeyTask::KeyInfo>(task.getValue(256));
        EXPECT_EQ(std::string(info.thumbnail.begin(), info.thumbnail.end()), c.thumbnail);
        EXPECT_EQ(service.requests(thumbPath).size(), c.downloads);

        EXPECT_EQ(info.key, L"654321");
        EXPECT_EQ(info.expiresTime, 1700000600);
        EXPECT_EQ(info.fileNumber, 3);
        EXPECT_EQ(info.fileSize, 5000000000ULL);
        // UTF-8 text from the answer comes back decoded into wide strings.
        EXPECT_EQ(info.comment, L"f\u00fcr dich");
        EXPECT_EQ(info.sentTime, 1700000000);
        EXPECT_EQ(info.deviceId, "dev-sender");
        EXPECT_EQ(info.deviceName, "desk");
        EXPECT_EQ(info.profileName, L"\u2713 Anna");
        EXPECT_EQ(info.osType, "windows");
    }
}

// first and second belong to alice; stranger is registered without a user.
TEST_F(PushTasks, TheAccountsDevicesAreListedWithTheirPictures)
{
    DeviceCredential first;
    DeviceCredential second;
    DeviceCredential stranger;
    registerDevice(first, "dev-first", "alice");
    registerDevice(second, "dev-second", "alice");
    registerDevice(stranger, "dev-stranger");

    Json::Value who(Json::objectValue);
    who["device_id"] = "dev-first";
    // The double hands out an upload address for dev-first's picture, which becomes that device's
    // profileUrl.
    const std::string uploadUrl = service.control("POST", "pictures", who)["upload_url"].asString();
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0x02};
    ASSERT_TRUE(uploadPicture(uploadUrl, jpeg));

    GetDeviceListTask withPictures(true);
    EXPECT_EQ(run(withPictures, second), std::vector<int>{257});
    const Devices& devices = devicesOf(withPictures);
    // Only the account's own devices are listed, in this order; the stranger is absent.
    ASSERT_THAT(idsOf(devices), ElementsAre("dev-first", "dev-second"));
    EXPECT_EQ(devices[0].picture, jpeg);
    EXPECT_EQ(devices[0].profileUrl, uploadUrl);
    EXPECT_EQ(devices[0].profileName, option.profile);
    EXPECT_EQ(devices[0].osType, "windows");
    EXPECT_TRUE(devices[0].hasPushId);
    // A device without a picture gets an empty picture and an empty profileUrl.
    EXPECT_THAT(devices[1].picture, IsEmpty());
    EXPECT_EQ(devices[1].profileUrl, "");

    // false skips the picture download but still reports profileUrl.
    GetDeviceListTask withoutPictures(false);
    EXPECT_EQ(run(withoutPictures, first), std::vector<int>{257});
    ASSERT_EQ(devicesOf(withoutPictures).size(), 2u);
    EXPECT_EQ(devicesOf(withoutPictures)[0].profileUrl, uploadUrl);
    EXPECT_THAT(devicesOf(withoutPictures)[0].picture, IsEmpty());
    // Of all the runs, only withPictures downloaded, so the upload address saw exactly two
    // requests.
    EXPECT_EQ(service.requests(uploadUrl.substr(service.baseUrl().size())).size(), 2u)
        << "one upload, one download";

    // Without a logged-in user the list is not asked for at all.
    const size_t asked = service.requests("/api/v1/user/device/list").size();
    GetDeviceListTask noUser(false);
    // A device without a user fails with 517 then 259, before any list request is made.
    EXPECT_EQ(run(noUser, stranger), (std::vector<int>{517, 259}));
    EXPECT_EQ(service.requests("/api/v1/user/device/list").size(), asked);
}

TEST_F(PushTasks, ListAnswersWithoutADeviceArrayGiveAnEmptyList)
{
    DeviceCredential mine;
    registerDevice(mine, "dev-mine", "bob");
    GetDeviceListTask task(false);
    ASSERT_EQ(run(task, mine), std::vector<int>{257});
    // This first run fills the list, so the empty results below show that earlier contents are
    // cleared.
    ASSERT_EQ(devicesOf(task).size(), 1u);

    // The answers have no device member, a string, null, and an object; none of them is an array,
    // so each gives an empty list.
    const char* const answers[] = {"{}", R"({"device":"dev-mine"})", R"({"device":null})",
                                   R"({"device":{"device_id":"x"}})"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        service.script("/api/v1/user/device/list", steps({step(200, answer)}));
        // The same task again: nothing of its earlier run may remain.
        EXPECT_EQ(run(task, mine), std::vector<int>{257});
        EXPECT_THAT(devicesOf(task), IsEmpty());
    }

    // Elements that are not device objects still count, with empty fields.
    service.script("/api/v1/user/device/list",
                   steps({step(200, R"({"device":[7,{"device_id":"d2","has_pushid":true}]})")}));
    EXPECT_EQ(run(task, mine), std::vector<int>{257});
    // The non-object element 7 still becomes an entry, with an empty id and hasPushId false.
    ASSERT_THAT(idsOf(devicesOf(task)), ElementsAre("", "d2"));
    EXPECT_TRUE(devicesOf(task)[1].hasPushId);
    EXPECT_FALSE(devicesOf(task)[0].hasPushId);
}

TEST_F(PushTasks, FriendsAreLookedUpByTheirIds)
{
    DeviceCredential friendDevice;
    registerDevice(friendDevice, "dev-friend");

    // The ids are sent as a JSON array exactly as given; only ids the service knows come back.
    QueryFriendTask known({"dev-friend", "dev-nobody"}, false);
    EXPECT_EQ(run(known, credential), std::vector<int>{257});
    ASSERT_THAT(idsOf(devicesOf(known)), ElementsAre("dev-friend"));
    EXPECT_EQ(devicesOf(known)[0].profileName, option.profile);
    EXPECT_EQ(bodyOf(service.requests("/api/v1/friend/search")[0])["device"],
              Json::Value(steps({Json::Value("dev-friend"), Json::Value("dev-nobody")})));

    // An empty id list is sent as device: null rather than an empty array.
    QueryFriendTask none({}, false);
    EXPECT_EQ(run(none, credential), std::vector<int>{257});
    EXPECT_THAT(devicesOf(none), IsEmpty());
    const Json::Value sent = bodyOf(service.requests("/api/v1/friend/search")[1]);
    EXPECT_TRUE(sent.isMember("device"));
    EXPECT_TRUE(sent["device"].isNull());
}

TEST_F(PushTasks, NearbyDevicesSeeEachOtherWhilePublished)
{
    DeviceCredential other;
    registerDevice(other, "dev-other");

    PublishNearbyTask publish;
    EXPECT_EQ(run(publish, credential), std::vector<int>{257});
    // Slot 256 holds the publication's timeout, 600 here.
    EXPECT_EQ(boost::any_cast<int>(publish.getValue(256)), 600);
    const Json::Value published = bodyOf(service.requests("/api/v1/device/nearby/publish")[0]);
    EXPECT_EQ(published["device_ip"], "192.168.40.17");
    EXPECT_EQ(published["network_type"], "ethernet");
    EXPECT_TRUE(published["listen_port"].isInt());

    SearchNearbyTask search(false);
    EXPECT_EQ(run(search, other), std::vector<int>{257});
    ASSERT_THAT(idsOf(devicesOf(search)), ElementsAre("dev-a"));
    EXPECT_EQ(devicesOf(search)[0].profileName, option.profile);
    const Json::Value asked = bodyOf(service.requests("/api/v1/device/nearby/search")[0]);
    // A search without preferred ids still sends prefer_ids, as null.
    EXPECT_TRUE(asked.isMember("prefer_ids"));
    EXPECT_TRUE(asked["prefer_ids"].isNull());
    EXPECT_EQ(asked["device_ip"], "192.168.40.17");

    // The searcher itself is never among the results, published or not.
    SearchNearbyTask own({"dev-a"}, false);
    EXPECT_EQ(run(own, credential), std::vector<int>{257});
    EXPECT_THAT(devicesOf(own), IsEmpty());
    EXPECT_EQ(bodyOf(service.requests("/api/v1/device/nearby/search")[1])["prefer_ids"],
              Json::Value(steps({Json::Value("dev-a")})));

    CloseNearbyTask close;
    EXPECT_EQ(run(close, credential), std::vector<int>{257});
    SearchNearbyTask after(false);
    EXPECT_EQ(run(after, other), std::vector<int>{257});
    EXPECT_THAT(devicesOf(after), IsEmpty());
}

TEST_F(PushTasks, APublicationWithoutATimeoutLastsTheDefault)
{
    // The first answer carries a timeout of 120. The second has none, and the same task then
    // reports 600, so nothing is kept from the earlier run.
    service.script("/api/v1/device/nearby/publish",
                   steps({step(200, R"({"timeout":120})"), step(200, "{}")}));
    PublishNearbyTask publish;
    EXPECT_EQ(run(publish, credential), std::vector<int>{257});
    EXPECT_EQ(boost::any_cast<int>(publish.getValue(256)), 120);
    EXPECT_EQ(run(publish, credential), std::vector<int>{257});
    // getValueAddress reads the same slot as getValue.
    EXPECT_EQ(*static_cast<const int*>(publish.getValueAddress(256)), 600);
}

TEST_F(PushTasks, APushedKeyReachesItsTargetWhichLooksItUpAndAnswers)
{
    DeviceCredential target;
    registerDevice(target, "dev-b");
    // createKey answers with the key number and a thumbnail_url, where the key's picture is
    // uploaded.
    const Json::Value key = createKey(credential);
    const std::string number = key["key"].asString();
    const std::wstring wideNumber(number.begin(), number.end());
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0x42};
    ASSERT_TRUE(uploadPicture(key["thumbnail_url"].asString(), jpeg));

    PushKeyTask push(wideNumber, "dev-b", L"f\u00fcr dich", std::vector<unsigned char>());
    EXPECT_EQ(run(push, credential), std::vector<int>{257});
    // The push leaves exactly one pending recv_key notification on dev-b's channel.
    const Json::Value channel = service.control("GET", "push")["pending"]["dev-b"];
    ASSERT_EQ(channel.size(), 1u);
    EXPECT_EQ(channel[0]["key"], number);
    EXPECT_EQ(channel[0]["action"], "recv_key");

    QueryPushKeyTask query(wideNumber);
    EXPECT_EQ(run(query, target), std::vector<int>{257});
    const auto info = boost::any_cast<QueryPushKeyTask::KeyInfo>(query.getValue(256));
    EXPECT_EQ(info.key, wideNumber);
    EXPECT_EQ(info.fileNumber, 2);
    EXPECT_EQ(info.fileSize, 3345u);
    EXPECT_EQ(info.comment, L"f\u00fcr dich");
    EXPECT_EQ(info.deviceId, "dev-a");
    EXPECT_EQ(info.profileName, option.profile);
    EXPECT_EQ(info.osType, "windows");
    EXPECT_GT(info.expiresTime, info.sentTime);
    // No inline thumbnail came with the push, so the key's own is fetched.
    EXPECT_EQ(info.thumbnail, jpeg);

    ReplyPushKeyTask reply(wideNumber, true);
    EXPECT_EQ(run(reply, target), std::vector<int>{257});
    EXPECT_EQ(bodyOf(service.requests("/api/v1/key/push/reply/" + number)[0])["status"], "accept");
    EXPECT_EQ(service.control("GET", "pushed-keys")[0]["reply"], "accept");

    // Only its creator may delete a key; afterwards nobody finds it.
    DeleteKeyTask foreignDelete(wideNumber);
    // Only the key's creator may delete it: the target gets 522, 259.
    EXPECT_EQ(run(foreignDelete, target), (std::vector<int>{522, 259}));
    DeleteKeyTask ownDelete(wideNumber);
    EXPECT_EQ(run(ownDelete, credential), std::vector<int>{257});
    QueryPushKeyTask gone(wideNumber);
    EXPECT_EQ(run(gone, target), (std::vector<int>{522, 259}));

    // A key cannot be pushed to a device the service does not know.
    const Json::Value other = createKey(credential);
    const std::string otherNumber = other["key"].asString();
    PushKeyTask nowhere(std::wstring(otherNumber.begin(), otherNumber.end()), "dev-unknown", L"",
                        std::vector<unsigned char>());
    // Pushing to an unregistered device fails with 259 alone.
    EXPECT_EQ(run(nowhere, credential), std::vector<int>{259});
}
