// picture upload FILE: the device's picture.

#include "AccountCommands.h"
#include "StoredCredentialRun.h"

#include "velkaro/service/PictureTransfer.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/service/UpdateDevicePictureTask.h"

#include <cstdio>

int pictureCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0] != "upload") {
        std::fprintf(stderr, "usage: picture upload FILE\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    // An empty file is refused as well as an unreadable one, and both exit with 1, not the usage
    // code 2.
    if (!Velkaro::readFileBytes(Velkaro::fromUtf8(args[1]), bytes) || bytes.empty()) {
        std::fprintf(stderr, "cannot read a picture from %s\n", args[1].c_str());
        return 1;
    }
    StoredCredentialRun session(context);
    // The bytes are moved into the task and are not used after this line.
    Velkaro::UpdateDevicePictureTask task(std::move(bytes));
    const int finished = session.run(task);
    if (finished == Velkaro::BaseTask::FINISHED_SUCCESS)
        std::printf("UPLOADED\n");
    // UPLOADED is printed only on success; exitCodeOf turns any finish code into the exit status.
    return exitCodeOf(finished);
}
