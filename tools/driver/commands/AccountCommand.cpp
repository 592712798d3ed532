// account register|update|unregister: the user account on the service.

#include "AccountCommands.h"
#include "StoredCredentialRun.h"

#include "velkaro/service/ChangeUserTask.h"
#include "velkaro/service/RegisterUserTask.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/service/UnregisterUserTask.h"

#include <cstdio>

namespace {

const char* const Usage = "usage: account register USER PASSWORD [NAME]\n"
                          "       account update [--password PASSWORD] [--name NAME]\n"
                          "       account unregister\n";

// Every malformed invocation prints the whole usage to standard error and returns 2, before any
// session or task is created.
int usage()
{
    std::fprintf(stderr, "%s", Usage);
    return 2;
}

// Creates the account; it is not logged in. Prints "REGISTERED <user>".
int registerAccount(DriverContext& context, const std::vector<std::string>& args)
{
    // Takes USER PASSWORD and an optional NAME; without NAME, an empty wide string is passed.
    if (args.size() < 2 || args.size() > 3)
        return usage();
    StoredCredentialRun session(context);
    Velkaro::RegisterUserTask task(args[0], args[1],
                                   args.size() == 3 ? Velkaro::fromUtf8(args[2]) : std::wstring());
    // The output line appears only on FINISHED_SUCCESS; exitCodeOf turns any finish code into the
    // exit status.
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("REGISTERED %s\n", args[0].c_str());
    return exitCodeOf(finished);
}

// Changes the logged-in account's password and/or name. Prints "UPDATED".
int updateAccount(DriverContext& context, const std::vector<std::string>& args)
{
    std::string password;
    std::string name;
    // Options are read in pairs, e.g. "--name Ann --password x" sets both. A trailing option with
    // no value, or an unknown word, gives usage. A repeated option keeps its last value.
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == "--password")
            password = args[i + 1];
        else if (args[i] == "--name")
            name = args[i + 1];
        else
            return usage();
    }
    // An option given an empty value counts as not given, e.g. "--name" followed by an empty
    // argument on its own prints usage.
    if (password.empty() && name.empty())
        return usage();
    StoredCredentialRun session(context);
    Velkaro::ChangeUserTask task(password, Velkaro::fromUtf8(name));
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("UPDATED\n");
    return exitCodeOf(finished);
}

// Deletes the logged-in account. Prints "UNREGISTERED".
int unregisterAccount(DriverContext& context, const std::vector<std::string>& args)
{
    // Nothing may follow unregister.
    if (!args.empty())
        return usage();
    StoredCredentialRun session(context);
    Velkaro::UnregisterUserTask task;
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("UNREGISTERED\n");
    return exitCodeOf(finished);
}

} // namespace

int accountCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    // rest drops the subcommand word, so each handler sees only its own arguments.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "register")
        return registerAccount(context, rest);
    if (args[0] == "update")
        return updateAccount(context, rest);
    if (args[0] == "unregister")
        return unregisterAccount(context, rest);
    // An unknown subcommand also ends in usage and a return of 2.
    return usage();
}
