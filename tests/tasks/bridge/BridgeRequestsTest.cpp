/*
 * Runs one parameterised test over a table of RequestCase entries. Each case prepares the double
 * and the settings and returns a request. The test hands that request to TaskManager, optionally
 * acts while the task runs, waits for the case's end condition and flushes posted events. It then
 * compares the receiver's calls, the path the double saw and any extra checks. BridgeRequestsTest
 * supplies helpers that make files, pending keys of this device, sends and keys of a peer
 * credential, and share links, and that condense the recorder's calls. Objects that must live to
 * the case's end are parked in keepAlive. A separate plain test compares
 * RepeaterTransfer::addressText with the printf pointer format.
 */
#include "BridgeFixture.h"
#include "CachePath.h"
#include "DeviceCredentialHolder.h"
#include "GlobalConfig.h"
#include "RepeaterTransfer.h"
#include "ServiceTasks.h"
#include "TaskDownload.h"
#include "TaskLinkSharingDownload.h"
#include "TaskUpload.h"
#include "push_Fixture.h"
#include "transfer_Fixture.h"

#include "ParamDownload.h"
#include "ParamLinkSharingDownload.h"
#include "ParamUpload.h"

#include <velkaro/runtime/Codecs.h>
#include <velkaro/runtime/Json.h>
#include <velkaro/runtime/TextCodec.h>
#include <velkaro/service/PublishNearbyTask.h>
#include <velkaro/service/PushKeyTask.h>
#include <velkaro/transfer/DownloadTask.h>
#include <velkaro/transfer/UploadTask.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <optional>

// Every request kind through TaskManager against the service double: the
// request reaches the service, and the receiver gets the kind's signals, in
// order, on the GUI thread.

namespace {

using namespace BridgeTest;
using TransferTest::TaskProbe;

// A user that cases add to the double and then log in, or that the request logs in itself.
const std::string Ann = "ann@example.com";
const std::string AnnPassword = "ann-secret";
// The length is given explicitly, so the array holds exactly 22 bytes, whatever they contain;
// UpdateDevThumb and QueryKey compare against this array.
const QByteArray Jpeg("\xff\xd8\xff\xe0 a small picture \xff\xd9", 22);

// Declared ahead because RequestCase's functions take the fixture by reference before the class is
// defined.
class BridgeRequestsTest;

// Cases are written positionally in the table, in this field order: name, prepare, expected, path,
// during, done, check.
struct RequestCase
{
    // Also becomes the gtest name of the instance, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Arranges the double and the settings; the request to hand over.
    std::function<std::unique_ptr<ParamBase>(BridgeRequestsTest&)> prepare;
    // The receiver's calls, exactly and in order; without, `check` judges.
    std::optional<QStringList> expected;
    // The start of a path the request must have reached.
    const char* path = nullptr;
    // After the task started, before waiting for its end.
    std::function<void(BridgeRequestsTest&)> during = nullptr;
    // The case is over; by default when the receiver heard the end.
    std::function<bool(BridgeRequestsTest&)> done = nullptr;
    // Runs last, after the expected calls, the thread check and the path have been compared.
    std::function<void(BridgeRequestsTest&)> check = nullptr;
};

// Case names stand for the cases in test listings.
void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

// A sending task of another device that a case keeps until its end.
struct PeerSend
{
    std::unique_ptr<Velkaro::UploadTask> task;
    // Watches `task` by reference, so it is declared after it and destroyed before it.
    std::unique_ptr<TaskProbe> probe;
    ~PeerSend() { probe.reset(); }
};

// Each case gets a fresh fixture, so `peer`, `recorder` and `task` start empty in every case.
class BridgeRequestsTest : public BridgeFixture, public ::testing::WithParamInterface<RequestCase>
{
public:
    std::string ownFile(const std::string& name, const std::string& bytes)
    {
        // Every call makes a new folder, so two files of the same name in one case do not collide.
        const std::string path = makeFolder("outbox") + "/" + name;
        TransferTest::makeFile(path, bytes);
        return path;
    }

    // The key of a send of this device that waits for its receiver.
    QString ownKey(int mode)
    {
        // One waiting file, sent either as ParamUpload::ByKey or as ParamUpload::ToDevice,
        // depending on the caller.
        TransFileStateList files;
        files.append(TransFileState("f", QString::fromStdString(ownFile("keyed.bin", "keyed")),
                                    "keyed.bin", 0, 0, 1));
        auto sender = std::make_shared<SignalRecorder>();
        // The upload keeps signalling after this returns, because it waits for a receiver, so its
        // recorder lives until the case ends.
        keepAlive.push_back(sender);
        addTask(ParamUpload(files, mode, QString(), QByteArray()), *sender);
        // The key arrives with keyinfo; if the call never comes, the recorder's key is returned as
        // it stands.
        EXPECT_TRUE(sender->waitForCall("keyinfo"));
        return sender->key;
    }

    // A key of the peer with two files of 1000 and 2345 bytes.
    std::string peerKey() { return createKey(peer); }

    // A direct send of the peer, running until a receiver took it; its key.
    QString peerSend(const std::string& name, const std::string& bytes)
    {
        auto send = std::make_shared<PeerSend>();
        // The core takes wide paths, so the UTF-8 path is converted first.
        const std::wstring path = Velkaro::fromUtf8(ownFile(name, bytes));
        send->task = std::make_unique<Velkaro::UploadTask>(
            std::vector<std::wstring>{path}, Velkaro::TransferTask::MODE_DIRECT, std::wstring());
        // Runs on the peer's credential, so the key belongs to the peer device and not to this
        // one.
        send->task->setCredential(&peer);
        send->task->setOption(option.viewFor(*send->task));
        send->probe = std::make_unique<TaskProbe>(*send->task);
        send->probe->start();
        // Returns as soon as the key is known; the send goes on running until a receiver takes it.
        EXPECT_TRUE(send->probe->waitFor(Velkaro::TransferTask::PREPARING_UPDATED_KEY));
        // Parked so that the send and its probe outlive this call and end with the case.
        keepAlive.push_back(send);
        return QString::fromStdWString(send->probe->key());
    }

    Json::Value makeLink(const std::string& name, const std::string& text)
    {
        Json::Value file(Json::objectValue);
        file["name"] = name;
        file["text"] = text;
        Json::Value body(Json::objectValue);
        body["files"].append(file);
        // The double's control endpoint creates the link and answers with it; callers read its
        // "key".
        return service->control("POST", "linksharing/links", body);
    }

    // The words of the receiver's calls, with repeated file states as one.
    QStringList callShape() const
    {
        // Only runs of consecutive file states merge: the calls "keyinfo k", "filestate a",
        // "filestate b", "finish 257" give keyinfo, filestate, finish.
        QStringList shape;
        for (const QString& call : recorder.calls()) {
            const QString word = call.section(' ', 0, 0);
            if (word == "filestate" && !shape.isEmpty() && shape.last() == word)
                continue;
            shape.append(word);
        }
        return shape;
    }

    // The file states all name the listed file; the last one is complete.
    void expectFileStatesOfTheList()
    {
        // A single file is listed, still waiting at list time; every later state names its id, and
        // the last one is Done.
        ASSERT_EQ(recorder.fileList.count(), 1);
        EXPECT_EQ(recorder.fileList.at(0).state(), TransFileState::Waiting);
        ASSERT_FALSE(recorder.fileStates.isEmpty());
        for (const TransFileState& state : recorder.fileStates)
            EXPECT_EQ(state.id(), recorder.fileList.at(0).id());
        EXPECT_EQ(recorder.fileStates.last().state(), TransFileState::Done);
    }

    std::string deviceState(const std::string& id)
    {
        return Velkaro::jsonToCompactText(service->state()["devices"][id]);
    }

    bool reached(const std::string& pathStart)
    {
        for (const Json::Value& request : service->requests()) {
            // rfind from position 0 is a prefix test: "/api/v1/key/delete/" matches
            // "/api/v1/key/delete/123456".
            if (request["path"].asString().rfind(pathStart, 0) == 0)
                return true;
        }
        return false;
    }

    // The other device's credential, filled by registerPeer; empty unless a case calls it.
    DeviceCredential peer;
    // Receives every signal of the case's task; `expected` and the checks read its calls.
    SignalRecorder recorder;
    // Null until the test body stores addTask's result, so `done` functions that may run earlier
    // test it first.
    TaskBase* task = nullptr;
};

void logInAnn(BridgeRequestsTest& t)
{
    // The device comes first, because the user is logged in on the shared credential that the
    // device's tasks use.
    t.useKnownDevice();
    t.logInUser(Ann, AnnPassword);
}

// Each entry is one instance of the test below; fields left out keep the defaults from
// RequestCase.
const RequestCase Cases[] = {
    // Account and device.
    {"LogIn",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // The double knows Ann, but the credential has no user yet; the request itself does the
         // log-in.
         t.service->addUser(Ann, AnnPassword);
         return std::make_unique<ParamLogIn>(QString::fromStdString(Ann),
                                             QString::fromStdString(AnnPassword));
     },
     QStringList{"finish 257"}, "/api/v1/auth/user", nullptr, nullptr,
     [](BridgeRequestsTest&) {
         // The log-in leaves Ann on the shared credential.
         EXPECT_EQ(DeviceCredentialHolder::instance()->credential()->userId(), Ann);
     }},
    {"LogOut",
     [](BridgeRequestsTest& t) {
         logInAnn(t);
         return std::make_unique<ParamLogOut>();
     },
     QStringList{"finish 257"}, "/api/v1/auth/logout", nullptr, nullptr,
     [](BridgeRequestsTest&) {
         // After the log-out the shared credential holds no user id.
         EXPECT_EQ(DeviceCredentialHolder::instance()->credential()->userId(), "");
     }},
    {"RegUser",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamRegUser>("new@example.com", "new-secret");
     },
     QStringList{"finish 257"}, "/api/v1/user/register", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_TRUE(t.service->state()["users"].isMember("new@example.com"));
         // The register request's body must carry no user_name field.
         Json::Value body;
         Velkaro::jsonParse(t.service->requests("/api/v1/user/register")[0]["body"].asString(),
                            body);
         EXPECT_FALSE(body.isMember("user_name"));
     }},
    {"RegUserOfATakenId",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.service->addUser(Ann, AnnPassword);
         // Ann already exists on the double, so registering her again with another password has to
         // fail.
         return std::make_unique<ParamRegUser>(QString::fromStdString(Ann), "other-secret");
     },
     QStringList{"error 522", "finish 259"}, "/api/v1/user/register"},
    {"ChangePassword",
     [](BridgeRequestsTest& t) {
         logInAnn(t);
         return std::make_unique<ParamChangePassword>("changed-secret");
     },
     QStringList{"finish 257"}, "/api/v1/user/update", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.service->state()["users"][Ann]["password"].asString(), "changed-secret");
     }},
    {"ChangePasswordWithoutAUser",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // With no user logged in, only the device update is required to have been reached.
         return std::make_unique<ParamChangePassword>("changed-secret");
     },
     QStringList{"error 517", "finish 259"}, "/api/v1/device/update"},
    {"UnregUser",
     [](BridgeRequestsTest& t) {
         logInAnn(t);
         return std::make_unique<ParamUnregUser>();
     },
     QStringList{"finish 257"}, "/api/v1/user/unregister", nullptr, nullptr,
     [](BridgeRequestsTest& t) { EXPECT_FALSE(t.service->state()["users"].isMember(Ann)); }},
    {"UpdateDevice",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamUpdateDevice>();
     },
     QStringList{"finish 257"}, "/api/v1/device/update", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         // The profile name of the settings, as the service stores it.
         EXPECT_NE(t.deviceState(OwnId).find("\"profile_name\":\"B\xc3\xbcro \xe2\x9c\x93\""),
                   std::string::npos)
             << t.deviceState(OwnId);
     }},
    {"UpdateDevThumb",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamUpdateDevThumb>(Jpeg);
     },
     QStringList{}, "/api/v1/device/upload/profile", nullptr,
     [](BridgeRequestsTest& t) { return !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         const Json::Value pictures = t.service->control("GET", "pictures");
         // The stored picture has as many bytes as Jpeg.
         EXPECT_EQ(pictures[OwnId]["size"].asInt(), Jpeg.size());
     }},
    {"PublishNearby",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamPublishNearby>();
     },
     QStringList{"finish 257"}, "/api/v1/device/nearby/publish", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         // Publishing puts this device's id into the double's nearby list.
         EXPECT_TRUE(t.service->control("GET", "nearby").isMember(OwnId));
     }},
    {"CloseNearby",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamCloseNearby>();
     },
     QStringList{}, "/api/v1/device/nearby/close", nullptr,
     [](BridgeRequestsTest& t) { return !t.task->isRunning(); }},
    {"DelKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // A pending send of this device supplies a key that exists; the path ends in a slash so
         // that any key after it matches.
         return std::make_unique<ParamDelKey>(t.ownKey(ParamUpload::ByKey));
     },
     QStringList{"finish 257"}, "/api/v1/key/delete/"},
    {"DelKeyOfAnUnknownKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // A key that was never issued.
         return std::make_unique<ParamDelKey>("999999");
     },
     QStringList{"error 522", "finish 259"}, "/api/v1/key/delete/999999"},

    // Device lists.
    {"MyDevList",
     [](BridgeRequestsTest& t) {
         logInAnn(t);
         return std::make_unique<ParamMyDevList>();
     },
     QStringList{"mydevices 1"}, "/api/v1/user/device/list", nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.recorder.myDevices.at(0).devId(), OwnId);
         EXPECT_EQ(t.recorder.myDevices.at(0).profileName(),
                   QString::fromUtf8("B\xc3\xbcro \xe2\x9c\x93"));
     }},
    {"MyDevListWithoutAUserDeliversNothing",
     [](BridgeRequestsTest& t) {
         // With no user, nothing is delivered: no call at all, and the case ends when the task
         // stops.
         t.useKnownDevice();
         return std::make_unique<ParamMyDevList>();
     },
     QStringList{}, "/api/v1/device/update", nullptr,
     [](BridgeRequestsTest& t) { return !t.task->isRunning(); }},
    {"QueryFriend",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         // "gone-pc" is unknown to the double; it comes back in idList as asked but not found.
         return std::make_unique<ParamQueryFriend>(QStringList{"peer-pc", "gone-pc"});
     },
     QStringList{"queried 1"}, "/api/v1/friend/search", nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.recorder.queriedDevices.at(0).devId(), "peer-pc");
         EXPECT_EQ(t.recorder.queriedDevices.idList(), QStringList{"gone-pc"});
     }},
    {"QueryFriendAnsweredWithNothing",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // None of the three ids is known, so all three come back as missing, in the order asked.
         return std::make_unique<ParamQueryFriend>(QStringList{"a-pc", "b-pc", "c-pc"});
     },
     QStringList{"queried 0"}, "/api/v1/friend/search", nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.recorder.queriedDevices.idList(), QStringList({"a-pc", "b-pc", "c-pc"}));
     }},
    {"QueryFriendAnsweredWithAsManyOtherIds",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         // The service answers A and C for A and B: as many as asked, so
         // nothing counts as missing and C is delivered as it came.
         Json::Value devices(Json::arrayValue);
         for (const char* id : {"a-pc", "c-pc"}) {
             Json::Value device(Json::objectValue);
             device["device_id"] = id;
             device["device_name"] = std::string("name of ") + id;
             device["profile_name"] = "P\xc3\xa9ter";
             device["os_type"] = "linux";
             device["has_pushid"] = true;
             devices.append(device);
         }
         Json::Value answer(Json::objectValue);
         answer["status"] = 200;
         answer["body"]["device"] = devices;
         Json::Value answers(Json::arrayValue);
         answers.append(answer);
         // The scripted answer list has a single entry, which stands in for the double's own
         // search answer.
         t.service->script("/api/v1/friend/search", answers);
         return std::make_unique<ParamQueryFriend>(QStringList{"a-pc", "b-pc"});
     },
     QStringList{"queried 2"}, "/api/v1/friend/search", nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         EXPECT_TRUE(t.recorder.queriedDevices.idList().isEmpty());
         ASSERT_EQ(t.recorder.queriedDevices.count(), 2);
         // Index 1 is the second answered device, "c-pc", which was never asked for but is
         // delivered with its fields.
         const DevInfoQuery& other = t.recorder.queriedDevices.at(1);
         EXPECT_EQ(other.devId(), "c-pc");
         EXPECT_EQ(other.devName(), "name of c-pc");
         EXPECT_EQ(other.profileName(), QString::fromUtf8("P\xc3\xa9ter"));
         EXPECT_EQ(other.osType(), "linux");
         EXPECT_TRUE(other.hasPushId());
         // The answer carried no picture, so the picture is empty.
         EXPECT_TRUE(other.picture().isEmpty());
     }},
    {"Nearby",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         // The peer publishes itself through a core task on its own credential, so the search has
         // one device to find.
         Velkaro::PublishNearbyTask publish;
         EXPECT_EQ(t.runCore(publish, t.peer).back(), 257);
         return std::make_unique<ParamNearby>();
     },
     QStringList{"nearby 1"}, "/api/v1/device/nearby/search", nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) { EXPECT_EQ(t.recorder.nearbyDevices.at(0).devId(), "peer-pc"); }},

    // Keys.
    {"QueryKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         // A key of the peer, pushed to this device with a comment and Jpeg as thumbnail, so that
         // the query has all fields to report.
         const std::string key = t.peerKey();
         Velkaro::PushKeyTask push(Velkaro::fromUtf8(key), OwnId, L"f\u00fcr dich",
                                   std::vector<unsigned char>(Jpeg.begin(), Jpeg.end()));
         EXPECT_EQ(t.runCore(push, t.peer).back(), 257);
         return std::make_unique<ParamQueryKey>(QString::fromStdString(key));
     },
     std::nullopt, nullptr, nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         ASSERT_EQ(t.recorder.count("recptkey"), 1);
         const RecptKeyInfo info = t.recorder.keyInfo;
         EXPECT_EQ(t.recorder.calls(), QStringList{"recptkey " + info.key()});
         EXPECT_EQ(info.peerDevId(), "peer-pc");
         EXPECT_EQ(info.comment(), QString::fromUtf8("f\xc3\xbcr dich"));
         EXPECT_EQ(info.fileCount(), 2);
         // The two files of createKey: 1000 + 2345 = 3345 bytes.
         EXPECT_EQ(info.fileSize(), 3345);
         EXPECT_EQ(info.thumbnail(), Jpeg);
         EXPECT_TRUE(info.expireTime() > QDateTime::currentDateTime());
     }},
    {"PushKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         // A pending send of this device meant for a device, offered to the peer with Jpeg and a
         // comment.
         return std::make_unique<ParamPushKey>(t.ownKey(ParamUpload::ToDevice), "peer-pc", Jpeg,
                                               "for you");
     },
     QStringList{"result 0"}, nullptr, nullptr,
     [](BridgeRequestsTest& t) { return t.task && !t.task->isRunning(); },
     [](BridgeRequestsTest& t) {
         // No path is compared; the double's list of pushed keys shows the target and the comment.
         const Json::Value pushed = t.service->control("GET", "pushed-keys");
         ASSERT_EQ(pushed.size(), 1u);
         EXPECT_EQ(pushed[0]["target"].asString(), "peer-pc");
         EXPECT_EQ(pushed[0]["comment"].asString(), "for you");
     }},
    {"RecptKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         return std::make_unique<ParamRecptKey>();
     },
     QStringList{"recvkey 111111", "recvdone 222222 null"}, "/push/v1/sub",
     [](BridgeRequestsTest& t) {
         // Notes are only posted after the listener has subscribed.
         ASSERT_TRUE(t.service->waitForRequests("/push/v1/sub", 1));
         // Two notes: first a key for this device, then a peer's completion of another key.
         for (auto [action, key] : {std::pair<const char*, const char*>{"recv_key", "111111"},
                                    {"peer_recv_completed", "222222"}}) {
             Json::Value note(Json::objectValue);
             note["device_id"] = OwnId;
             note["action"] = action;
             note["key"] = key;
             t.service->control("POST", "push/notify", note);
         }
     },
     [](BridgeRequestsTest& t) { return t.recorder.calls().size() >= 2; }},

    // Transfers.
    {"UploadByKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         TransFileStateList files;
         files.append(TransFileState("0", QString::fromStdString(t.ownFile("sent.bin", "sent")),
                                     "sent.bin", 0, 0, 1));
         return std::make_unique<ParamUpload>(files, ParamUpload::ByKey, QString(), QByteArray());
     },
     std::nullopt, "/api/v1/key/create",
     [](BridgeRequestsTest& t) {
         // The peer can only receive once the key has been announced.
         ASSERT_TRUE(t.recorder.waitForCall("keyinfo"));
         const std::string folder = t.makeFolder("peer-inbox");
         // The peer receives into its own folder; the upload can only finish after this.
         Velkaro::DownloadTask receive(t.recorder.key.toStdWString(), Velkaro::fromUtf8(folder));
         receive.setCredential(&t.peer);
         receive.setOption(t.option.viewFor(receive));
         TaskProbe probe(receive);
         probe.start();
         EXPECT_EQ(probe.finish(), 257);
         EXPECT_EQ(ParceloraTest::readFile(folder + "/sent.bin"), "sent");
     },
     nullptr,
     [](BridgeRequestsTest& t) {
         // A send by key reports its receiver as a "peer" call before the file list.
         EXPECT_EQ(t.callShape(),
                   (QStringList{"tasktype", "keyinfo", "peer", "filelist", "filestate", "finish"}));
         EXPECT_EQ(t.recorder.callsOf("tasktype"), QStringList{"tasktype 0"});
         EXPECT_EQ(t.recorder.callsOf("peer"), QStringList{"peer peer-pc"});
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         EXPECT_TRUE(t.recorder.expireTime > QDateTime::currentDateTime());
         t.expectFileStatesOfTheList();
     }},
    {"UploadAsShareLink",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         TransFileStateList files;
         files.append(TransFileState("0", QString::fromStdString(t.ownFile("linked.bin", "linked")),
                                     "linked.bin", 0, 0, 1));
         return std::make_unique<ParamUpload>(files, ParamUpload::ShareLink, QString(),
                                              QByteArray());
     },
     std::nullopt, "/api/v1/key/create", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         // The files go to the service, which keeps them for the link: no
         // device joins, so none is reported.
         const Json::Value creates = t.service->requests("/api/v1/key/create");
         ASSERT_EQ(creates.size(), 1u);
         Json::Value body;
         ASSERT_TRUE(Velkaro::jsonParse(creates[0]["body"].asString(), body));
         EXPECT_EQ(body["mode"].asString(), "upload");
         // Unlike UploadByKey, there is no "peer" call, because no device receives the files.
         EXPECT_EQ(t.callShape(),
                   (QStringList{"tasktype", "keyinfo", "filelist", "filestate", "finish"}));
         EXPECT_EQ(t.recorder.callsOf("tasktype"), QStringList{"tasktype 1"});
         EXPECT_EQ(t.recorder.count("peer"), 0);
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         ASSERT_EQ(t.recorder.count("keyinfo"), 1);
         // The keyinfo call is "keyinfo <key> <link>"; section(' ', 2) keeps everything from the
         // third field on, which is the link.
         const QString link = t.recorder.callsOf("keyinfo").first().section(' ', 2);
         EXPECT_EQ(link.toStdString(),
                   t.service->baseUrl() + "/link/" + t.recorder.key.toStdString());
         EXPECT_TRUE(t.recorder.expireTime > QDateTime::currentDateTime());
         t.expectFileStatesOfTheList();
     }},
    {"Download",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         // The peer's running send provides the key; the files land in the inbox that RECVPATH
         // names.
         return std::make_unique<ParamDownload>(t.peerSend("got.bin", "got bytes"), "", "");
     },
     std::nullopt, "/api/v1/key/search", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.callShape(),
                   (QStringList{"tasktype", "keyinfo", "peer", "filelist", "filestate", "finish"}));
         EXPECT_EQ(t.recorder.callsOf("tasktype"), QStringList{"tasktype 2"});
         EXPECT_EQ(t.recorder.callsOf("peer"), QStringList{"peer peer-pc"});
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         t.expectFileStatesOfTheList();
         EXPECT_EQ(ParceloraTest::readFile(t.inbox() + "/got.bin"), "got bytes");
     }},
    // Where the notes on unfinished files cannot be kept, the receiver hears
    // why once, and the files still arrive.
    {"DownloadThatCannotKeepNotesSaysSoOnce",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         t.registerPeer(t.peer, "peer-pc");
         const std::string partial = CachePath::instance()->getPath().toStdString() + "/partial";
         // A plain file takes the place of the partial folder, so nothing can be created inside
         // it.
         std::filesystem::remove_all(partial);
         TransferTest::makeFile(partial, "not a folder");
         return std::make_unique<ParamDownload>(t.peerSend("got.bin", "got bytes"), "", "");
     },
     std::nullopt, "/api/v1/key/search", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         // Exactly one noresume call, however many files or rounds there are.
         const QStringList told = t.recorder.callsOf("noresume");
         ASSERT_EQ(told.size(), 1) << t.recorder.calls().join('\n').toStdString();
         EXPECT_TRUE(
             told.first().startsWith("noresume the notes on unfinished files cannot be kept in "))
             << told.first().toStdString();
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         EXPECT_EQ(ParceloraTest::readFile(t.inbox() + "/got.bin"), "got bytes");
     }},
    {"LinkSharingDownload",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         const Json::Value link = t.makeLink("shared.txt", "shared words");
         return std::make_unique<ParamLinkSharingDownload>(
             QString::fromStdString(link["key"].asString()), "", "");
     },
     std::nullopt, "/api/v1/key/search", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_NE(dynamic_cast<TaskLinkSharingDownload*>(t.task), nullptr);
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         EXPECT_EQ(t.recorder.count("error"), 0);
         EXPECT_EQ(t.recorder.count("filelist"), 1);
         EXPECT_EQ(ParceloraTest::readFile(t.inbox() + "/shared.txt"), "shared words");
     }},
    // The partner lists the file without a size and sends bytes for it: the
    // answer is refused in every round, and the file, which never got to its
    // place, is never shown done.
    {"LinkSharingFileThatNeverArrivesWholeIsNeverDone",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         const Json::Value link = t.makeLink("listed.txt", "listed words");
         // The key of a real link, whose listing is then replaced by the script below.
         const std::string key = link["key"].asString();
         Json::Value served(Json::objectValue);
         served["raw_body"] = "bytes the listing did not announce";
         Json::Value files(Json::arrayValue);
         files.append(served);
         t.service->script("/unannounced.txt", files, "", true);
         Json::Value item(Json::objectValue);
         item["name"] = "listed.txt";
         // The listing names the file and where its bytes are, but gives no size.
         item["original"] = t.service->baseUrl() + "/unannounced.txt";
         Json::Value listing(Json::objectValue);
         listing["body"]["contents"].append(item);
         Json::Value listings(Json::arrayValue);
         listings.append(listing);
         t.service->script("/download/" + key, listings, "", true);
         return std::make_unique<ParamLinkSharingDownload>(QString::fromStdString(key), "", "");
     },
     std::nullopt, "/unannounced.txt", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 259"});
         ASSERT_EQ(t.recorder.fileList.count(), 1);
         ASSERT_FALSE(t.recorder.fileStates.isEmpty());
         for (const TransFileState& state : t.recorder.fileStates)
             EXPECT_NE(state.state(), TransFileState::Done);
         // The file never reaches the inbox.
         EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(t.inbox() + "/listed.txt")));
     }},
    {"LinkSharingDownloadOfASecondKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         const Json::Value first = t.makeLink("first.txt", "first words");
         // The first download runs on its own recorder and must end before the second link is
         // made.
         SignalRecorder earlier;
         t.addTask(
             ParamLinkSharingDownload(QString::fromStdString(first["key"].asString()), "", ""),
             earlier);
         EXPECT_TRUE(earlier.waitForCall("finish"));
         EXPECT_EQ(earlier.callsOf("finish"), QStringList{"finish 257"});
         const Json::Value second = t.makeLink("second.txt", "second words");
         return std::make_unique<ParamLinkSharingDownload>(
             QString::fromStdString(second["key"].asString()), "", "");
     },
     std::nullopt, nullptr, nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         EXPECT_EQ(t.recorder.callsOf("finish"), QStringList{"finish 257"});
         EXPECT_EQ(ParceloraTest::readFile(t.inbox() + "/first.txt"), "first words");
         EXPECT_EQ(ParceloraTest::readFile(t.inbox() + "/second.txt"), "second words");
         // The values kept for the link belong to the second key only.
         const Json::Value links = t.service->control("GET", "linksharing");
         // The raw link_key setting must name a link of the double whose first file is second.txt.
         const QString stored = GlobalConfig::instance()->getRawValue("link_key");
         EXPECT_TRUE(links["links"].isMember(stored.toStdString())) << stored.toStdString();
         EXPECT_EQ(links["links"][stored.toStdString()]["files"][0]["name"].asString(),
                   "second.txt");
     }},
    {"DownloadOfALinkSharingKey",
     [](BridgeRequestsTest& t) {
         t.useKnownDevice();
         const Json::Value link = t.makeLink("shared.txt", "shared words");
         return std::make_unique<ParamDownload>(QString::fromStdString(link["key"].asString()), "",
                                                "");
     },
     QStringList{"error 536", "finish 259"}, "/api/v1/key/search", nullptr, nullptr,
     [](BridgeRequestsTest& t) {
         auto* download = dynamic_cast<TaskDownload*>(t.task);
         ASSERT_NE(download, nullptr);
         // The failing download exposes the double's terms address.
         EXPECT_EQ(download->termsUrl().toStdString(), t.service->baseUrl() + "/linksharing/terms");
     }},
};

TEST_P(BridgeRequestsTest, ReachesTheServiceAndDeliversOnTheGuiThread)
{
    const RequestCase& c = GetParam();
    std::unique_ptr<ParamBase> request = c.prepare(*this);
    // A failed ASSERT inside prepare or its helpers only leaves that function, so the case is
    // stopped here.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(request, nullptr);

    task = addTask(*request, recorder);
    ASSERT_NE(task, nullptr);
    // The task works on its own copy.
    request.reset();
    if (c.during)
        c.during(*this);
    // The same for failures inside `during`.
    ASSERT_FALSE(HasFatalFailure());

    // Without a `done`, the case ends at the first finish call.
    const auto done = c.done ? std::function<bool()>([&] { return c.done(*this); })
                             : std::function<bool()>([&] { return recorder.count("finish") > 0; });
    // On timeout, the calls heard so far are printed.
    ASSERT_TRUE(recorder.waitFor(done)) << recorder.calls().join(" | ").toStdString();
    // A task that has ended has emitted everything: once its threads are
    // joined, what is still queued for the receiver arrives now.
    if (!task->isRunning()) {
        task->join();
        QCoreApplication::sendPostedEvents();
    }

    if (c.expected) {
        EXPECT_EQ(recorder.calls(), *c.expected) << recorder.calls().join(" | ").toStdString();
    }
    // Every receiver call must have come on the GUI thread.
    EXPECT_EQ(recorder.offGuiThread(), 0);
    if (c.path) {
        // A prefix match on the paths the double received.
        EXPECT_TRUE(reached(c.path)) << c.path;
    }
    // Runs last, so that it can rely on the calls being complete.
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BridgeRequestsTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RequestCase>& info) {
                             // Each instance is named after its case, as the listings show.
                             return std::string(info.param.name);
                         });

} // namespace

// A live file's id is its core object's address written as "%8p" writes it:
// short addresses padded to eight places, long ones whole.
TEST(RepeaterTransferIds, AddressTextIsThePointerFormatsText)
{
    int local = 0;
    // Null, addresses shorter than eight hex digits, one of exactly eight, a stack address and one
    // with every bit set.
    const void* const addresses[] = {nullptr,
                                     reinterpret_cast<const void*>(quintptr(0x1f)),
                                     reinterpret_cast<const void*>(quintptr(0xabcdef)),
                                     reinterpret_cast<const void*>(quintptr(0x12345678)),
                                     &local,
                                     reinterpret_cast<const void*>(~quintptr(0))};
    // The expected text comes from QString::asprintf with the same format, so it follows whatever
    // the platform prints for %p.
    for (const void* address : addresses)
        EXPECT_EQ(RepeaterTransfer::addressText(address), QString::asprintf("%8p", address));
}
