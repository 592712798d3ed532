// The account and device-profile tasks against the service double: what each
// sends, what it leaves in the shared credential, and how the double's
// answers and failures come back as events.

#include "account_Support.h"

#include "TestEnvironment.h"
#include "TestService.h"
#include "transport_TestPeers.h"

#include "velkaro/service/ChangeUserTask.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/service/LoginUserTask.h"
#include "velkaro/service/LogoutUserTask.h"
#include "velkaro/service/PictureTransfer.h"
#include "velkaro/service/RegisterUserTask.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/service/UnregisterUserTask.h"
#include "velkaro/service/UpdateDevicePictureTask.h"
#include "velkaro/service/UpdateDeviceTask.h"
#include "velkaro/transport/WideFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Velkaro;
using AccountTest::Outcome;
using AccountTest::ServiceOption;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Parses text as JSON and records a test failure showing the text when jsonParse refuses it; the
// caller still gets whatever value jsonParse left, so its own field checks run and fail as well.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(jsonParse(text, value)) << text;
    return value;
}

// Shared fixture for the account tasks: each test gets a fresh TestService, the API key taken from
// that double, and an option that points every task at the double's API address.
class AccountTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseTask::setApiKey(service.apiKey().c_str());
        // Set to 100 for every test in this fixture and put back to 1 in TearDown, because the
        // setting lives on Delays and would otherwise carry into other suites.
        Delays::setDivisor(100);
    }
    void TearDown() override { Delays::setDivisor(1); }

    // Runs one task to its end against the fixture's option and returns the codes and tokens
    // collected; passing the same credential to several runs lets later tasks see what earlier
    // ones left in it.
    Outcome run(BaseTask& task, DeviceCredential& credential)
    {
        return AccountTest::runTask(task, credential, option);
    }

    // A registered device with a device token.
    void authenticatedDevice(DeviceCredential& credential)
    {
        UpdateDeviceTask warmUp;
        // Only the last code is checked, since a fresh credential reports registration and token
        // events first while an already prepared one does not.
        ASSERT_EQ(run(warmUp, credential).codes.back(), BaseTask::FINISHED_SUCCESS);
        // The credential now keeps a device token, so tests that follow start past registration
        // and their code lists begin after the preparation events.
        ASSERT_FALSE(credential.accessToken().empty());
    }

    // The account exists and is logged in on the credential's device.
    void loggedIn(DeviceCredential& credential, const std::string& user,
                  const std::string& password)
    {
        // The account is created in the double first; on a fresh credential LoginUserTask then
        // registers the device, authenticates it and logs in within one run.
        service.addUser(user, password);
        LoginUserTask login(user, password);
        ASSERT_EQ(run(login, credential).codes.back(), BaseTask::FINISHED_SUCCESS);
        // The double must have issued the credential's token to this user, not to the device
        // alone.
        ASSERT_EQ(tokenOwner(credential.accessToken()), user);
    }

    // The user a token was issued to: "" for a device token, "<none>" when
    // the double does not know the token (or it was revoked).
    std::string tokenOwner(const std::string& token)
    {
        // Reads the double's token table, where each token's own text is the member name.
        const Json::Value tokens = service.state()["tokens"];
        if (!tokens.isMember(token))
            return "<none>";
        return tokens[token]["user_id"].isNull() ? "" : tokens[token]["user_id"].asString();
    }

    Json::ArrayIndex sentCount(const std::string& apiPath)
    {
        // Counts every request the double recorded under that path below /api/v1/, whatever it
        // answered.
        return service.requests("/api/v1/" + apiPath).size();
    }

    Json::Value lastBody(const std::string& apiPath)
    {
        const Json::Value all = service.requests("/api/v1/" + apiPath);
        // With nothing recorded there is no body to parse; a null value is returned so the test
        // goes on and its field checks fail too.
        if (all.empty()) {
            ADD_FAILURE() << "nothing sent to " << apiPath;
            return Json::Value();
        }
        // Takes the newest request: with three recorded, index 2.
        return parse(all[all.size() - 1]["body"].asString());
    }

    TestService service;
    // Declared after service so service is already constructed when its apiUrl() initializes
    // option; members are initialized in declaration order.
    ServiceOption option{service.apiUrl()};
};

// --- log-in and log-out ---------------------------------------------------

TEST_F(AccountTasks, LoginGivesTheSharedCredentialTheUserAndAUserToken)
{
    service.addUser("ann", "pw-ann-1");
    DeviceCredential credential;
    LoginUserTask task("ann", "pw-ann-1");
    const Outcome outcome = run(task, credential);

    // The device registers and authenticates first, then the user logs in.
    EXPECT_THAT(outcome.codes, ElementsAre(2561, 2562, 2562, 257));
    const DeviceCredential::Snapshot now = credential.snapshot();
    EXPECT_EQ(now.userId, "ann");
    EXPECT_EQ(now.userPassword, "pw-ann-1");
    // Two token events were reported, first the device token and then the user token; the
    // credential must hold the later one.
    ASSERT_EQ(outcome.tokens.size(), 2u);
    EXPECT_EQ(now.accessToken, outcome.tokens[1]);
    EXPECT_EQ(tokenOwner(now.accessToken), "ann");
    // The log-in body carries the id and password exactly as given to LoginUserTask.
    const Json::Value body = lastBody("auth/user");
    EXPECT_EQ(body["user_id"], "ann");
    EXPECT_EQ(body["password"], "pw-ann-1");
}

// One failing log-in case: a name for the test instance, the double's scripted answer, and the
// full code list the run must report.
struct LoginFailure
{
    const char* name;
    // Scripted answers of "auth/user" (JSON array); empty: the double's own
    // answer to a wrong password.
    const char* script;
    // Every code of the run, in order; the device is authenticated beforehand, so no preparation
    // codes come first.
    std::vector<int> codes;
};

// gtest calls this to print a parameter; printing only the name keeps failure output to the case
// name.
void PrintTo(const LoginFailure& c, std::ostream* os)
{
    *os << c.name;
}

class LoginFailures : public AccountTasks, public ::testing::WithParamInterface<LoginFailure>
{
};

TEST_P(LoginFailures, LeaveNoUserAndReportOnlyWhatTheUserCanActOn)
{
    service.addUser("ann", "pw-ann-1");
    DeviceCredential credential;
    authenticatedDevice(credential);
    // An empty script string leaves auth/user unscripted, so the double answers the wrong password
    // by itself.
    if (*GetParam().script)
        service.script("/api/v1/auth/user", parse(GetParam().script), "", true);

    LoginUserTask task("ann", "not-the-password");
    // Whatever went wrong, neither the user id nor the password may stay in the credential.
    EXPECT_EQ(run(task, credential).codes, GetParam().codes);
    EXPECT_EQ(credential.userId(), "");
    EXPECT_EQ(credential.userPassword(), "");
}

// Every case ends with 259; the wrong password, the 503 and the non-JSON answer report an error
// code first (518, 515, 514), while 407 and 403 end with 259 alone. The last argument names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    AccountTasks, LoginFailures,
    ::testing::Values(LoginFailure{"WrongPassword", "", {518, 259}},
                      LoginFailure{"ServerError", R"([{"status": 503}])", {515, 259}},
                      LoginFailure{
                          "AnswerNotJson", R"([{"status": 200, "raw_body": "ok"}])", {514, 259}},
                      LoginFailure{"ProxyAuthentication", R"([{"status": 407}])", {259}},
                      LoginFailure{"WrongApiKey", R"([{"status": 403}])", {259}}),
    [](const ::testing::TestParamInfo<LoginFailure>& info) { return info.param.name; });

TEST_F(AccountTasks, AFailedLoginDoesNotLeaveTheEarlierUsersTokenInUse)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");

    LoginUserTask other("bob", "pw-bob-1");
    // bob was never added to the double, so he is refused with 518; no preparation codes come
    // first because the credential already held a token.
    EXPECT_THAT(run(other, credential).codes, ElementsAre(518, 259));
    EXPECT_EQ(credential.userId(), "");
    // ann's token is cleared as well instead of being kept for later tasks.
    EXPECT_EQ(credential.accessToken(), "");

    // The next task acts for the device alone.
    UpdateDeviceTask next;
    // With no token left, the next task fetches one first (2562), and the double issued that one
    // to the device alone.
    EXPECT_THAT(run(next, credential).codes, ElementsAre(2562, 257));
    EXPECT_EQ(tokenOwner(credential.accessToken()), "");
}

TEST_F(AccountTasks, LogoutRevokesTheUserTokenAndGoesOnAsTheDevice)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");
    const std::string userToken = credential.accessToken();

    LogoutUserTask task;
    // The log-out leaves no token behind, so one device token is fetched (2562) before success.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(2562, 257));
    EXPECT_EQ(credential.userId(), "");
    EXPECT_EQ(credential.userPassword(), "");
    // The double no longer knows ann's token: it was revoked, not merely forgotten by the client.
    EXPECT_EQ(tokenOwner(userToken), "<none>");
    EXPECT_EQ(tokenOwner(credential.accessToken()), "");
    // The single auth/user request is the one loggedIn made; logging out does not log in again.
    EXPECT_EQ(sentCount("auth/user"), 1u);
}

TEST_F(AccountTasks, LogoutDropsTheUserTokenEvenWhenTheServiceCannotBeTold)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");
    const std::string userToken = credential.accessToken();
    // Every log-out attempt is answered with 503.
    service.script("/api/v1/auth/logout", parse(R"([{"status": 503}])"), "", true);

    LogoutUserTask task;
    // The run still ends in 257 and fetches a device token even though the service was never told.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(2562, 257));
    // Three attempts reach the double before the task stops trying to tell it.
    EXPECT_EQ(sentCount("auth/logout"), 3u);
    EXPECT_EQ(credential.userId(), "");
    // The service still honours the old token, but this client no longer
    // sends it.
    EXPECT_EQ(tokenOwner(userToken), "ann");
    EXPECT_NE(credential.accessToken(), userToken);
    EXPECT_EQ(tokenOwner(credential.accessToken()), "");
}

// --- registration -----------------------------------------------------------

TEST_F(AccountTasks, RegisterCreatesAnAccountThatCanThenLogIn)
{
    DeviceCredential credential;
    // The wide name holds a non-ASCII letter, so the test shows which encoding reaches the double.
    RegisterUserTask task("ann@example.com", "pw-ann-1", L"Ann \u00dcnal");
    // From a fresh credential: device id, device token, success; no user token is reported because
    // registering does not log in.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(2561, 2562, 257));

    const Json::Value sent = lastBody("user/register");
    EXPECT_EQ(sent["user_id"], "ann@example.com");
    EXPECT_EQ(sent["password"], "pw-ann-1");
    // The wide name arrives as UTF-8, both in the request body and in the account the double
    // stored.
    EXPECT_EQ(sent["user_name"], "Ann \xC3\x9Cnal");
    const Json::Value users = service.state()["users"];
    ASSERT_TRUE(users.isMember("ann@example.com"));
    EXPECT_EQ(users["ann@example.com"]["user_name"], "Ann \xC3\x9Cnal");
    // Registering does not log the account in.
    EXPECT_EQ(credential.userId(), "");
    EXPECT_EQ(tokenOwner(credential.accessToken()), "");

    LoginUserTask login("ann@example.com", "pw-ann-1");
    // The device was set up by the registration run, so only the user token and success follow.
    EXPECT_THAT(run(login, credential).codes, ElementsAre(2562, 257));
    EXPECT_EQ(tokenOwner(credential.accessToken()), "ann@example.com");
}

// One refused registration: the id and password to send, the single error code expected before
// 259, and the name codeName must give for that code.
struct RegisterRefusal
{
    const char* name;
    const char* userId;
    const char* password;
    int code;
    const char* codeName;
};

void PrintTo(const RegisterRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class RegisterRefusals : public AccountTasks, public ::testing::WithParamInterface<RegisterRefusal>
{
};

TEST_P(RegisterRefusals, AreReportedAsTheirOwnErrors)
{
    service.addUser("ann@example.com", "pw-ann-1");
    DeviceCredential credential;
    authenticatedDevice(credential);

    RegisterUserTask task(GetParam().userId, GetParam().password, L"Someone");
    // Exactly the error and then 259; no preparation codes, since authenticatedDevice already ran
    // on this credential.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(GetParam().code, 259));
    // The name is asked of this task; the same number can carry another name on another task, as
    // 522 does on UpdateDeviceTask.
    EXPECT_STREQ(task.codeName(GetParam().code), GetParam().codeName);
    // Only the account added above remains: no refused case creates one.
    EXPECT_EQ(service.state()["users"].size(), 1u);
    EXPECT_EQ(credential.userId(), "");
}

// ExistingEmail differs from the stored id only in letter case and is expected to be refused as
// 523 rather than 522; the last two cases break the double's rules for ids and for passwords.
INSTANTIATE_TEST_SUITE_P(
    AccountTasks, RegisterRefusals,
    ::testing::Values(
        RegisterRefusal{"ExistingId", "ann@example.com", "pw-new-1", 522, "ERROR_EXIST_USER_ID"},
        RegisterRefusal{"ExistingEmail", "Ann@Example.COM", "pw-new-1", 523,
                        "ERROR_EXIST_USER_EMAIL"},
        RegisterRefusal{"InvalidId", "ann example", "pw-new-1", 524, "ERROR_INVALID_USER_ID"},
        RegisterRefusal{"InvalidPassword", "bob@example.com", "pw", 525,
                        "ERROR_INVALID_USER_PASSWORD"}),
    [](const ::testing::TestParamInfo<RegisterRefusal>& info) { return info.param.name; });

// --- account change and deletion ---------------------------------------------

struct AccountChange
{
    const char* name;
    // Empty text leaves the password unchanged; password below then repeats the old one.
    const char* newPassword;
    // An empty wide string leaves the name out of the update.
    const wchar_t* newName;
    // What the credential and the service hold afterwards.
    const char* password;
    // UTF-8 form of the name the double should hold, or "" when none was ever set, matching the
    // default used when reading it back.
    const char* userName;
};

void PrintTo(const AccountChange& c, std::ostream* os)
{
    *os << c.name;
}

class AccountChanges : public AccountTasks, public ::testing::WithParamInterface<AccountChange>
{
};

TEST_P(AccountChanges, ReachTheServiceAndTheCredential)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");

    ChangeUserTask task(GetParam().newPassword, GetParam().newName);
    // The user is already logged in with a valid token, so the run reports success alone.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(257));
    EXPECT_EQ(credential.userId(), "ann");
    EXPECT_EQ(credential.userPassword(), GetParam().password);
    const Json::Value ann = service.state()["users"]["ann"];
    EXPECT_EQ(ann["password"].asString(), GetParam().password);
    // get() with a default turns a missing user_name into "", so PasswordOnly, which never set a
    // name, compares equal to "".
    EXPECT_EQ(ann.get("user_name", "").asString(), GetParam().userName);
    // Only what changes is sent.
    const Json::Value sent = lastBody("user/update");
    // E.g. NameOnly: newPassword is "", so "password" must be absent while "user_name" is present.
    EXPECT_EQ(sent.isMember("password"), *GetParam().newPassword != '\0');
    EXPECT_EQ(sent.isMember("user_name"), *GetParam().newName != L'\0');
}

INSTANTIATE_TEST_SUITE_P(
    AccountTasks, AccountChanges,
    ::testing::Values(AccountChange{"PasswordOnly", "pw-ann-2", L"", "pw-ann-2", ""},
                      AccountChange{"NameOnly", "", L"\u00c4nne", "pw-ann-1", "\xC3\x84nne"},
                      AccountChange{"Both", "pw-ann-3", L"Ann B", "pw-ann-3", "Ann B"}),
    [](const ::testing::TestParamInfo<AccountChange>& info) { return info.param.name; });

TEST_F(AccountTasks, AccountTasksNeedALoggedInUser)
{
    // Each entry pairs the API path a task would call with a factory, so both tasks go through the
    // same check on a fresh credential.
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<BaseTask>()>>> tasks = {
        {"user/update", [] { return std::make_unique<ChangeUserTask>("pw-new-1", L"Name"); }},
        {"user/unregister", [] { return std::make_unique<UnregisterUserTask>(); }},
    };
    for (const auto& [path, make] : tasks) {
        // Labels failures with the path, since both entries share one loop body.
        SCOPED_TRACE(path);
        DeviceCredential credential;
        std::unique_ptr<BaseTask> task = make();
        EXPECT_TRUE(task->requiresLogin());
        // The device is still registered and authenticated (2561, 2562) before the task stops with
        // 517 and 259.
        EXPECT_THAT(run(*task, credential).codes, ElementsAre(2561, 2562, 517, 259));
        // The stop comes before the task's own request: the double saw nothing on that path.
        EXPECT_EQ(sentCount(path), 0u);
    }
}

TEST_F(AccountTasks, UnregisterRemovesTheAccountAndEveryTokenOfIt)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");
    const std::string userToken = credential.accessToken();

    UnregisterUserTask task;
    // Already logged in, so no preparation codes precede success.
    EXPECT_THAT(run(task, credential).codes, ElementsAre(257));
    EXPECT_EQ(lastBody("user/unregister")["password"], "pw-ann-1");
    EXPECT_EQ(credential.userId(), "");
    EXPECT_FALSE(service.state()["users"].isMember("ann"));
    // The user token is gone from the double too, not only from the credential.
    EXPECT_EQ(tokenOwner(userToken), "<none>");

    // The dead token is renewed as a device token by the next task ...
    UpdateDeviceTask next;
    // The credential still held the revoked token; the next task gets a new one and the double
    // issues it to the device.
    EXPECT_THAT(run(next, credential).codes, ElementsAre(2562, 257));
    EXPECT_EQ(tokenOwner(credential.accessToken()), "");
    // ... and the account cannot log in any more.
    LoginUserTask login("ann", "pw-ann-1");
    // The deleted account is refused like a wrong password.
    EXPECT_THAT(run(login, credential).codes, ElementsAre(518, 259));
}

TEST_F(AccountTasks, UnregisterWithAPasswordTheServiceNoLongerTakesKeepsTheAccount)
{
    DeviceCredential credential;
    loggedIn(credential, "ann", "pw-ann-1");
    // Changed elsewhere: the stored password is stale.
    service.addUser("ann", "pw-changed-9");

    UnregisterUserTask task;
    const Outcome outcome = run(task, credential);
    // The run fails and the account survives.
    EXPECT_EQ(outcome.codes.back(), 259);
    EXPECT_TRUE(service.state()["users"].isMember("ann"));
}

// --- device update ------------------------------------------------------------

TEST_F(AccountTasks, UpdateDeviceUsesTheAnswerOfItsOwnAuthentication)
{
    DeviceCredential credential;
    UpdateDeviceTask first;
    // On a fresh credential the device update made during authentication is the only one sent; the
    // task does not send it a second time.
    EXPECT_THAT(run(first, credential).codes, ElementsAre(2561, 2562, 257));
    EXPECT_EQ(sentCount("device/update"), 1u);

    UpdateDeviceTask second;
    // With a valid token there is no authentication, so the task sends device/update itself.
    EXPECT_THAT(run(second, credential).codes, ElementsAre(257));
    EXPECT_EQ(sentCount("device/update"), 2u);
    // No update was demanded, so the required version reads as an empty string.
    EXPECT_EQ(boost::any_cast<std::string>(second.getValue(UpdateDeviceTask::RequiredVersion)), "");
}

TEST_F(AccountTasks, UpdateDeviceReportsANeededUpdateWithVersionAndMessage)
{
    // The first pass meets the update demand during authentication itself, the second in the
    // task's own request after a separate warm-up.
    for (bool authenticated : {false, true}) {
        SCOPED_TRACE(authenticated ? "authenticated before" : "authenticating");
        DeviceCredential credential;
        if (authenticated) {
            // Set before the warm-up so that the demand scripted in the earlier pass does not
            // answer it.
            service.script("/api/v1/device/update", Json::Value(Json::arrayValue));
            authenticatedDevice(credential);
        }
        service.script("/api/v1/device/update",
                       parse(R"([{"body": {"need_update": true, "required_version": "4.0.1",
                                           "update_message": "Please update"}}])"),
                       "", true);
        UpdateDeviceTask task;
        const Outcome outcome = run(task, credential);
        // Only the last two codes are compared, because the first pass also reports preparation
        // codes and the second does not.
        ASSERT_GE(outcome.codes.size(), 2u);
        EXPECT_THAT(std::vector<int>(outcome.codes.end() - 2, outcome.codes.end()),
                    ElementsAre(522, 259));
        EXPECT_STREQ(task.codeName(522), "ERROR_NEED_UPDATE");
        // 256 holds the required version as a std::string inside a boost::any, and 257 the message
        // behind a raw pointer.
        EXPECT_EQ(boost::any_cast<std::string>(task.getValue(256)), "4.0.1");
        EXPECT_EQ(*static_cast<const std::string*>(task.getValueAddress(257)), "Please update");
        // Nothing is stored under 258: an empty any and a null address.
        EXPECT_TRUE(task.getValue(258).empty());
        EXPECT_EQ(task.getValueAddress(258), nullptr);
    }
}

// --- device picture -------------------------------------------------------------

TEST_F(AccountTasks, DevicePictureIsUploadedToTheAddressTheServiceHandsOut)
{
    const std::string file = TestEnvironment::makeTempDir("picture") + "/me.jpg";
    // 300000 bytes of a generated pattern, so the stored copy can be compared byte for byte.
    const std::string bytes = TransportTest::patternBytes(300000, 7);
    ParceloraTest::writeFile(file, bytes);

    DeviceCredential credential;
    UpdateDevicePictureTask task(fromUtf8(file));
    EXPECT_THAT(run(task, credential).codes, ElementsAre(2561, 2562, 257));

    // The double's picture store is keyed by device id; the assert prints the whole store when
    // this device has no entry.
    const Json::Value stored = service.control("GET", "pictures")[credential.deviceId()];
    ASSERT_TRUE(stored.isObject()) << service.control("GET", "pictures");
    EXPECT_EQ(stored["size"].asUInt64(), bytes.size());
    // Pre-filled with one byte, so the equality below also shows that downloadPicture replaces the
    // vector's contents instead of adding to them.
    std::vector<unsigned char> back{'x'};
    ASSERT_TRUE(downloadPicture(service.baseUrl() + stored["path"].asString(), back));
    EXPECT_TRUE(std::string(back.begin(), back.end()) == bytes);

    // The storage gets the picture alone: no API key, no credentials. (The
    // second request is the download above.)
    const Json::Value put = service.requests(stored["path"].asString());
    // Exactly two requests on the storage path: the upload and the download above.
    ASSERT_EQ(put.size(), 2u);
    EXPECT_EQ(put[0]["method"], "PUT");
    EXPECT_EQ(put[0]["headers"]["content-type"], "image/jpeg");
    EXPECT_FALSE(put[0]["headers"].isMember("authorization"));
    EXPECT_FALSE(put[0]["headers"].isMember("velkaro-key"));
}

TEST_F(AccountTasks, DevicePictureFromAMissingFileFailsWithoutAnError)
{
    DeviceCredential credential;
    // The name points into a new empty folder, so the file cannot exist.
    UpdateDevicePictureTask task(fromUtf8(TestEnvironment::makeTempDir("picture") + "/none.jpg"));
    const Outcome outcome = run(task, credential);
    // The run ends with 259 yet reports no error event, and never asks for an upload address.
    EXPECT_EQ(outcome.codes.back(), 259);
    EXPECT_FALSE(outcome.hasErrorEvent());
    EXPECT_EQ(sentCount("device/upload/profile"), 0u);
}

// One scripted upload-address answer and the last code it must lead to.
struct PictureAddress
{
    const char* name;
    // The "device/upload/profile" answer; "$BASE" stands for the double and
    // "$TMP" for this test's private folder.
    const char* answer;
    // 257 when there is nothing to upload, 259 when the address is unusable.
    int finished;
};

void PrintTo(const PictureAddress& c, std::ostream* os)
{
    *os << c.name;
}

class PictureAddresses : public AccountTasks, public ::testing::WithParamInterface<PictureAddress>
{
};

TEST_P(PictureAddresses, DecideTheOutcomeWithoutAnErrorEvent)
{
    const std::string folder = TestEnvironment::makeTempDir("target");
    std::string answer = GetParam().answer;
    // Only the first occurrence of each mark is replaced, which covers these answers since each
    // holds at most one; e.g. "$BASE/pictures/never.jpg" becomes the double's base URL followed by
    // "/pictures/never.jpg".
    for (const auto& [mark, text] :
         {std::make_pair("$BASE", service.baseUrl()), std::make_pair("$TMP", folder)}) {
        const size_t at = answer.find(mark);
        if (at != std::string::npos)
            answer.replace(at, std::string(mark).size(), text);
    }
    Json::Value responses(Json::arrayValue);
    responses.append(parse(answer));
    // Wrapped in an array because script takes the sequence of answers.
    service.script("/api/v1/device/upload/profile", responses);

    DeviceCredential credential;
    // The picture is given as bytes in memory, so no file is read.
    UpdateDevicePictureTask task(std::vector<unsigned char>{1, 2, 3});
    const Outcome outcome = run(task, credential);
    EXPECT_EQ(outcome.codes.back(), GetParam().finished);
    EXPECT_FALSE(outcome.hasErrorEvent());
    // In no case does an upload reach the double's picture store.
    EXPECT_TRUE(service.control("GET", "pictures").empty());
    EXPECT_FALSE(WideFile::exists(fromUtf8(folder + "/picture.jpg")));
}

INSTANTIATE_TEST_SUITE_P(
    AccountTasks, PictureAddresses,
    ::testing::Values(
        // Nothing to upload to: done.
        PictureAddress{"NoAddress", R"({"body": {}})", 257},
        PictureAddress{"NeverIssued", R"({"body": {"upload_url": "$BASE/pictures/never.jpg"}})",
                       259},
        PictureAddress{"NotHttp", R"({"body": {"upload_url": "file://$TMP/picture.jpg"}})", 259}),
    [](const ::testing::TestParamInfo<PictureAddress>& info) { return info.param.name; });

TEST_F(AccountTasks, CancelingAPictureUploadThatHangsEndsTheTask)
{
    Json::Value answer(Json::arrayValue);
    answer.append(Json::Value(Json::objectValue));
    // The upload address points at the double itself.
    answer[0]["body"]["upload_url"] = service.baseUrl() + "/pictures/held.jpg";
    service.script("/api/v1/device/upload/profile", answer);
    // The upload is held for 600000 ms, far longer than the test waits, so only cancel can end it.
    service.script("/pictures/held.jpg", parse(R"([{"delay_ms": 600000}])"));

    DeviceCredential credential;
    UpdateDevicePictureTask task(std::vector<unsigned char>{1, 2, 3});
    RecordingListener events;
    // Set up and started by hand instead of through run(), so the test can cancel while the worker
    // is blocked.
    task.setCredential(&credential);
    task.setOption(&option);
    task.listener = events.hook();
    task.start();
    // Cancel only once the upload has reached the double, so it interrupts the hanging request and
    // not the preparation.
    ASSERT_TRUE(service.waitForRequests("/pictures/held.jpg", 1));
    task.cancel();
    EXPECT_TRUE(events.waitFinished());
    // join after the finish event, so the worker has ended before task and events go out of scope.
    task.join();
    EXPECT_EQ(events.codes().back(), 258);
}

// --- secrets --------------------------------------------------------------------

TEST_F(AccountTasks, PasswordsAndTokensStayOutOfTheLog)
{
    TransportTest::LogCapture log;
    DeviceCredential credential;
    std::vector<std::string> tokens;
    // Collects the tokens of every run, so each issued token can be searched for in the log.
    auto keep = [&tokens](const Outcome& outcome) {
        tokens.insert(tokens.end(), outcome.tokens.begin(), outcome.tokens.end());
    };

    RegisterUserTask registration("ann@example.com", "Sekr3t-first", L"Ann");
    keep(run(registration, credential));
    LoginUserTask login("ann@example.com", "Sekr3t-first");
    keep(run(login, credential));
    ChangeUserTask change("Sekr3t-second", L"");
    keep(run(change, credential));
    UnregisterUserTask unregister;
    keep(run(unregister, credential));
    ASSERT_EQ(unregister.codeName(257), std::string("FINISHED_SUCCESS"));
    // The account is gone, so every step up to unregistering ran and wrote its log lines.
    ASSERT_FALSE(service.state()["users"].isMember("ann@example.com"));

    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // "Sekr3t" is the prefix both passwords share, so one search covers either; the device
    // password held by the credential is searched too.
    std::vector<std::string> secrets = {"Sekr3t", credential.devicePassword()};
    secrets.insert(secrets.end(), tokens.begin(), tokens.end());
    // The two fixed entries plus at least the device token and the user token.
    ASSERT_GE(secrets.size(), 4u);
    for (const std::string& line : lines) {
        for (const std::string& secret : secrets)
            EXPECT_THAT(line, Not(HasSubstr(secret)));
    }
}

} // namespace
