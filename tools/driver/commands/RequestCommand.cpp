#include "Commands.h"

#include "DriverContext.h"
#include "FailureWords.h"
#include "RawRequestTask.h"
#include "TaskRunner.h"

#include "velkaro/runtime/Json.h"

#include <cstdio>

// request PATH [JSON]: one REST request; prints "STATUS <n>" and the answer,
// or, when no answer came, why on standard error.
int requestCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: request PATH [JSON]\n");
        return 2;
    }
    Json::Value body(Json::objectValue);
    if (args.size() == 2 && !Velkaro::jsonParse(args[1], body)) {
        std::fprintf(stderr, "the request body is not JSON\n");
        return 2;
    }

    DeviceCredential credential;
    context.credentials().load(credential);

    RawRequestTask task(args[0], body);
    task.setCredential(&credential);
    task.setOption(&context);
    const TaskOutcome outcome = TaskRunner::run(task, context.verbose);

    // Zero and below are the client's own results, no HTTP status: the
    // reason is told instead.
    if (task.status() > 0)
        std::printf("STATUS %d\n", task.status());
    else
        std::fprintf(stderr, "failed: %s\n", FailureWords::reason(task, outcome).c_str());
    if (!task.answer().isNull()) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        builder["emitUTF8"] = true;
        std::printf("%s\n", Json::writeString(builder, task.answer()).c_str());
    }
    return (task.status() >= 200 && task.status() <= 299) ? 0 : 1;
}
