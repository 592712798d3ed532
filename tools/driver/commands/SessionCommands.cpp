// register, login, logout and update-device: the device's registration and
// the user's session on it.

#include "AccountCommands.h"
#include "StoredCredentialRun.h"

#include "velkaro/service/LoginUserTask.h"
#include "velkaro/service/LogoutUserTask.h"
#include "velkaro/service/UpdateDeviceTask.h"

#include <cstdio>

namespace {

int usage(const char* text)
{
    std::fprintf(stderr, "usage: %s\n", text);
    return 2;
}

} // namespace

// register: registers the device when the data folder holds no registration
// (or the service no longer knows it), authenticates it and prints
// "DEVICE <id>".
int registerCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (!args.empty())
        return usage("register");
    StoredCredentialRun session(context);
    Velkaro::UpdateDeviceTask task;
    const int finished = session.run(task);
    const std::string deviceId = session.credential().deviceId();
    if (!deviceId.empty())
        std::printf("DEVICE %s\n", deviceId.c_str());
    return exitCodeOf(finished);
}

// login USER PASSWORD: prints "LOGGED_IN <user>"; the user is kept with the
// credential for later commands.
int loginCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return usage("login USER PASSWORD");
    StoredCredentialRun session(context);
    Velkaro::LoginUserTask task(args[0], args[1]);
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("LOGGED_IN %s\n", args[0].c_str());
    return exitCodeOf(finished);
}

// logout: prints "LOGGED_OUT"; the device stays registered.
int logoutCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (!args.empty())
        return usage("logout");
    StoredCredentialRun session(context);
    Velkaro::LogoutUserTask task;
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("LOGGED_OUT\n");
    return exitCodeOf(finished);
}

// update-device: reports the device's profile; prints whether the client must
// be updated, the required version and the service's message.
int updateDeviceCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (!args.empty())
        return usage("update-device");
    StoredCredentialRun session(context);
    Velkaro::UpdateDeviceTask task;
    bool needUpdate = false;
    const int finished = session.run(task, nullptr, [&needUpdate](int type, int code, const void*) {
        if (type == Velkaro::BaseTask::ERROR &&
            code == Velkaro::UpdateDeviceTask::ERROR_NEED_UPDATE)
            needUpdate = true;
    });
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS || needUpdate) {
        const auto* version = static_cast<const std::string*>(
            task.getValueAddress(Velkaro::UpdateDeviceTask::RequiredVersion));
        const auto* message = static_cast<const std::string*>(
            task.getValueAddress(Velkaro::UpdateDeviceTask::UpdateMessage));
        std::printf("NEED_UPDATE %s\n", needUpdate ? "yes" : "no");
        std::printf("REQUIRED_VERSION %s\n", version->c_str());
        std::printf("UPDATE_MESSAGE %s\n", message->c_str());
    }
    return exitCodeOf(finished);
}
