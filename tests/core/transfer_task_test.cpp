// Sending and receiving by key between two tasks of this process, through the
// service double's key API and transfer server: every route, folder trees,
// conflicts, wrong and expired keys, cancels and hostile answers.
#include "transfer_Fixture.h"

#include "WaitUntil.h"

#include "velkaro/runtime/TextCodec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace TransferTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace fs = std::filesystem;

namespace {

constexpr long SenderTime = 1500000000;

struct Route
{
    const char* name;
    int mode;
    const char* route;
    const char* passiveSide;
    bool parallel;
};

void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

// Waits until the double has seen the sender's first exchange (on the direct
// channel when asked).
bool waitForSenderExchange(ParceloraTest::TestService& service, bool directChannel)
{
    return ParceloraTest::waitUntil([&] {
        for (const Json::Value& request : service.requests("/transfer/ts1/send")) {
            if (!directChannel ||
                request["body"].asString().find("\"mode\":\"direct\"") != std::string::npos)
                return true;
        }
        return false;
    });
}

class TransferRoutes : public TransferFixture, public ::testing::WithParamInterface<Route>
{
};

} // namespace

TEST_P(TransferRoutes, FolderTreeArrivesWholeWithItsTimes)
{
    const Route& route = GetParam();
    Json::Value policy(Json::objectValue);
    policy["route"] = route.route;
    policy["passive_side"] = route.passiveSide;
    policy["parallel"] = route.parallel;
    setPolicy(policy);

    const std::string out = work + "/out";
    makeFile(out + "/Album/a.txt", "alpha\n", SenderTime);
    makeFile(out + "/Album/sub/b.bin", patternBytes(300 * 1024 + 7, 1), SenderTime + 1);
    makeFile(out + "/Album/Gr\xC3\xBC\xC3\x9F"
                   "e/\xE6\x97\xA5\xE6\x9C\xAC.txt",
             "konnichiwa", SenderTime + 2);
    fs::create_directories(out + "/Album/empty");
    makeFile(out + "/note.md", patternBytes(70000, 2), SenderTime + 3);

    auto sender = makeSender(
        {Velkaro::fromUtf8(out + "/Album"), Velkaro::fromUtf8(out + "/note.md")}, route.mode);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    const std::wstring key = sending.key();
    ASSERT_EQ(key.size(), 6u);
    // The receiver comes once the sender waits on the channel it will use,
    // as a person typing the key would.
    ASSERT_TRUE(waitForSenderExchange(*service, route.mode == TransferTask::MODE_HYBRID));

    const std::string inbox = work + "/inbox";
    auto receiver = makeReceiver(key, inbox);
    TaskProbe receiving(*receiver);
    receiving.start();

    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.codes());

    // The sender's empty folder travelled as its marker file.
    EXPECT_TRUE(fs::exists(out + "/Album/empty/.empty"));
    auto expected = treeContents(out);
    EXPECT_EQ(treeContents(inbox), expected);
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    EXPECT_EQ(modificationTime(inbox + "/Album/sub/b.bin"), SenderTime + 1);
    EXPECT_EQ(modificationTime(inbox + "/note.md"), SenderTime + 3);
    EXPECT_TRUE(receiving.posted(TransferTask::TRANSFERRING_END_FILE));
    EXPECT_TRUE(sending.posted(TransferTask::PREPARING_UPDATED_FILE_LIST));

    // The bytes went the way the double was told.
    const Json::Value channels =
        service->control("GET", "transfers")["keys"][Velkaro::toUtf8(key)]["channels"];
    const Json::Value& used =
        route.mode == TransferTask::MODE_HYBRID ? channels["direct"] : channels["primary"];
    EXPECT_EQ(used["route"].asString(),
              route.mode == TransferTask::MODE_UPLOAD ? std::string("relay") : route.route)
        << channels.toStyledString();
    EXPECT_EQ(used["phase"].asString(), "complete") << channels.toStyledString();
    ASSERT_EQ(used["receivers"].size(), 1u);
    // Both sides moved the files in parallel parts when they were allowed to.
    EXPECT_EQ(used["sender"]["parallel_transfer"].asBool(), route.parallel)
        << channels.toStyledString();
    for (const Json::Value& receiverSide : used["receivers"])
        EXPECT_EQ(receiverSide["parallel_transfer"].asBool(), route.parallel)
            << channels.toStyledString();
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TransferRoutes,
    ::testing::Values(
        Route{"DirectSenderPassiveParallel", TransferTask::MODE_DIRECT, "direct", "sender", true},
        Route{"DirectSenderPassiveSingle", TransferTask::MODE_DIRECT, "direct", "sender", false},
        Route{"DirectReceiverPassiveParallel", TransferTask::MODE_DIRECT, "direct", "receiver",
              true},
        Route{"DirectReceiverPassiveSingle", TransferTask::MODE_DIRECT, "direct", "receiver",
              false},
        Route{"RelayParallel", TransferTask::MODE_DIRECT, "relay", "sender", true},
        Route{"RelaySingle", TransferTask::MODE_DIRECT, "relay", "sender", false},
        Route{"UploadKey", TransferTask::MODE_UPLOAD, "direct", "sender", true},
        Route{"Hybrid", TransferTask::MODE_HYBRID, "direct", "sender", true}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

class TransferTaskTest : public TransferFixture
{
};

TEST_F(TransferTaskTest, ConflictingNamesAreNumberedAndIdenticalFilesKept)
{
    const std::string out = work + "/out";
    const std::string inbox = work + "/inbox";
    makeFile(out + "/report.pdf", "the new report");
    makeFile(out + "/same.txt", "same bytes");
    makeFile(inbox + "/report.pdf", "old");
    makeFile(inbox + "/same.txt", "SAME BYTES", SenderTime);

    auto sender =
        makeSender({Velkaro::fromUtf8(out + "/report.pdf"), Velkaro::fromUtf8(out + "/same.txt")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS);

    // An existing file of the same size is taken as received: its bytes stay.
    EXPECT_EQ(treeContents(inbox), (std::map<std::string, std::string>{
                                       {"report.pdf", "old"},
                                       {"report(1).pdf", "the new report"},
                                       {"same.txt", "SAME BYTES"},
                                   }));
    const auto states = boost::any_cast<std::vector<TransferTask::FileState*>>(
        receiver->getValue(TransferTask::VALUE_FILE_STATES));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->path, Velkaro::fromUtf8(inbox + "/report(1).pdf"));
    EXPECT_TRUE(states[1]->ended);
}

TEST_F(TransferTaskTest, UnknownAndExpiredKeysEndWithNoExistKey)
{
    auto unknown = makeReceiver(L"000000", work + "/inbox");
    TaskProbe probe(*unknown);
    probe.start();
    EXPECT_EQ(probe.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(probe.posted(DownloadTask::ERROR_NO_EXIST_KEY));

    makeFile(work + "/out/a.txt", "a");
    auto sender = makeSender({Velkaro::fromUtf8(work + "/out/a.txt")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_REQUEST_MODE));
    Json::Value which(Json::objectValue);
    which["key"] = Velkaro::toUtf8(sending.key());
    service->control("POST", "keys/expire", which);

    auto late = makeReceiver(sending.key(), work + "/inbox");
    TaskProbe receiving(*late);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(receiving.posted(DownloadTask::ERROR_NO_EXIST_KEY));
    // The sender waited for a receiver that never came.
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(sending.posted(UploadTask::ERROR_NO_REQUEST));
    EXPECT_THAT(treeEntries(work + "/inbox"), IsEmpty());
}

TEST_F(TransferTaskTest, ReceiverCancelMidFileLeavesNothingAndRestoresIdenticalFile)
{
    const std::string inbox = work + "/inbox";
    makeFile(inbox + "/keep.txt", "mine", SenderTime);
    GatedSource source(patternBytes(400000, 3), 100000);
    // One file after the other: keep.txt has not started while big.bin is
    // held in its middle.
    std::vector<UploadTask::Stream> streams(2);
    streams[0].name = L"big.bin";
    streams[0].size = source.bytes().size();
    streams[0].time = SenderTime;
    streams[0].reader = source.reader();
    streams[1].name = L"keep.txt";
    streams[1].size = 4;
    streams[1].reader = [](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
        const std::string bytes = "mine";
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - offset);
        bytes.copy(buffer, n, offset);
        return static_cast<int>(n);
    };
    setPolicy([] {
        Json::Value policy(Json::objectValue);
        policy["parallel"] = false;
        return policy;
    }());

    UploadTask sender({}, streams, TransferTask::MODE_DIRECT, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(waitForFileSize(inbox + "/big.bin.parcelora", 100000));
    // The identical file stands in for the received one meanwhile.
    EXPECT_FALSE(fs::exists(inbox + "/keep.txt"));
    receiver->cancel();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
    source.open();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);

    EXPECT_EQ(treeContents(inbox), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
    EXPECT_EQ(modificationTime(inbox + "/keep.txt"), SenderTime);
}

TEST_F(TransferTaskTest, SenderCancelMidFileEndsBothSidesAndLeavesNothing)
{
    GatedSource source(patternBytes(400000, 4), 150000);
    std::vector<UploadTask::Stream> streams(1);
    streams[0].name = L"big.bin";
    streams[0].size = source.bytes().size();
    streams[0].reader = source.reader();
    UploadTask sender({}, streams, TransferTask::MODE_DIRECT, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(waitForFileSize(inbox + "/big.bin.parcelora", 150000));
    sender.cancel();
    source.open();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_THAT(treeEntries(inbox), IsEmpty());
}

TEST_F(TransferTaskTest, HostileNamesStayInsideTheDownloadFolder)
{
    const std::vector<std::string> names = {"../escape.txt",
                                            "/abs/path.txt",
                                            "dup.txt",
                                            "dup.txt",
                                            "..\\..\\back.txt",
                                            "a/../../up.txt",
                                            "",
                                            "sub/./../../../x.txt",
                                            std::string("nul\0cut.txt", 11)};
    Json::Value files(Json::arrayValue);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Json::Value file(Json::objectValue);
        file["name"] = names[i];
        file["size"] = 6;
        file["time"] = 0;
        file["sent"] = 0;
        file["url"] = "http://{SERVER_IP}/data/" + std::to_string(i);
        files.append(file);

        Json::Value body(Json::arrayValue);
        Json::Value answer(Json::objectValue);
        answer["raw_body"] = "file-" + std::to_string(i);
        body.append(answer);
        service->script("/data/" + std::to_string(i), body, "GET", true);
    }
    Json::Value search(Json::objectValue);
    search["key"] = "424242";
    search["server"] = service->baseUrl() + "/evil/";
    search["mode"] = "direct";
    Json::Value searchAnswers(Json::arrayValue);
    Json::Value searchAnswer(Json::objectValue);
    searchAnswer["body"] = search;
    searchAnswers.append(searchAnswer);
    service->script("/api/v1/key/search/424242", searchAnswers);

    Json::Value exchanges(Json::arrayValue);
    for (const char* state : {"query", "transfer", "complete"}) {
        Json::Value body(Json::objectValue);
        body["state"] = state;
        body["parallel_transfer"] = false;
        body["file"] = files;
        Json::Value answer(Json::objectValue);
        answer["body"] = body;
        exchanges.append(answer);
    }
    service->script("/evil/recv", exchanges, "POST", true);

    const std::string inbox = work + "/deep/inbox";
    auto receiver = makeReceiver(L"424242", inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());

    EXPECT_THAT(treeEntries(work + "/deep"), ::testing::Each(::testing::StartsWith("inbox")));
    EXPECT_THAT(treeEntries(work), ::testing::Each(::testing::StartsWith("deep")));
    EXPECT_EQ(treeContents(inbox), (std::map<std::string, std::string>{
                                       {"escape.txt", "file-0"},
                                       {"abs/path.txt", "file-1"},
                                       {"dup.txt", "file-2"},
                                       {"dup(1).txt", "file-3"},
                                       {".._.._back.txt", "file-4"},
                                       {"a/up.txt", "file-5"},
                                       {"unnamed", "file-6"},
                                       {"sub/x.txt", "file-7"},
                                       {std::string("nul_cut.txt"), "file-8"},
                                   }));
}

TEST(TransferNames, SafeRelativeNameNeutralisesEveryEscape)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"Photos/2017/a.jpg", L"Photos/2017/a.jpg"},
        {L"/etc/passwd", L"etc/passwd"},
        {L"../../x", L"x"},
        {L"a/./b//c", L"a/b/c"},
        {L"..\\..\\y", L".._.._y"},
        {L"..", L"unnamed"},
        {L"", L"unnamed"},
        {std::wstring(L"a\0b", 3), L"a_b"},
        {L"\u65e5\u672c/\u00fc.txt", L"\u65e5\u672c/\u00fc.txt"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(DownloadTask::safeRelativeName(name), expected) << Velkaro::toUtf8(name);

    // A part longer than the file system takes keeps its extension.
    const std::wstring longName(300, L'\u00e9');
    const std::wstring fitted = DownloadTask::safeRelativeName(longName + L".txt");
    EXPECT_LE(Velkaro::toUtf8(fitted).size(), 255u);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), L".txt");
}

TEST(TransferNames, RoundToLeadingDigit)
{
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 0}, {5, 5}, {96, 100}, {1499, 1000}, {1500, 2000}, {14999, 10000}, {15000, 20000}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(TransferTask::roundToLeadingDigit(value), rounded) << value;
}

TEST_F(TransferTaskTest, SendSideNamesThumbnailAndMissingFiles)
{
    makeFile(work + "/one/Photos/x.jpg", "first");
    makeFile(work + "/two/Photos/x.jpg", "second");
    fs::create_directories(work + "/Blank");
    const UploadTask::Bytes thumbnail = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};

    UploadTask sender({Velkaro::fromUtf8(work + "/one/Photos"),
                       Velkaro::fromUtf8(work + "/two/Photos"), Velkaro::fromUtf8(work + "/Blank")},
                      TransferTask::MODE_DIRECT, thumbnail, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    sender.cancel();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);

    std::vector<std::wstring> names;
    for (const TransferTask::FileState* file :
         boost::any_cast<std::vector<TransferTask::FileState*>>(
             sender.getValue(TransferTask::VALUE_FILE_STATES)))
        names.push_back(file->name);
    EXPECT_THAT(names, ElementsAre(L"Photos/x.jpg", L"Photos/x-1.jpg", L"Blank/.empty"));
    EXPECT_TRUE(fs::exists(work + "/Blank/.empty"));
    // The thumbnail went to the address the key's answer named, beside the
    // transfer; join waited for it.
    const Json::Value keys = service->control("GET", "transfers")["keys"];
    EXPECT_EQ(keys[Velkaro::toUtf8(sending.key())]["thumbnail_bytes"].asUInt(), thumbnail.size());

    auto missing = makeSender({Velkaro::fromUtf8(work + "/not-there.txt")});
    TaskProbe failing(*missing);
    failing.start();
    EXPECT_EQ(failing.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(failing.posted(UploadTask::ERROR_NO_EXIST_FILE));
    EXPECT_FALSE(failing.posted(TransferTask::PREPARING_REQUEST_KEY));
}

TEST_F(TransferTaskTest, LinkSharingKeyIsHandedBack)
{
    Json::Value search(Json::objectValue);
    search["is_link_sharing"] = true;
    search["terms_url"] = "http://127.0.0.1:1/terms";
    Json::Value answers(Json::arrayValue);
    Json::Value answer(Json::objectValue);
    answer["body"] = search;
    answers.append(answer);
    service->script("/api/v1/key/search/777777", answers);

    auto receiver = makeReceiver(L"777777", work + "/inbox");
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(receiving.posted(DownloadTask::ERROR_LINK_SHARING_KEY));
    EXPECT_EQ(boost::any_cast<std::string>(receiver->getValue(DownloadTask::VALUE_TERMS_URL)),
              "http://127.0.0.1:1/terms");
}
