/*
 * Holds how a transfer runs: its route, its passive side, whether it is parallel and with what
 * count, and whether it retries. apply edits a copy and writes it back only when every given
 * member is valid, so a rejected change leaves the policy unchanged. Members missing from the
 * changes keep their current values, and members not named here are ignored. toJson writes all
 * five fields under the same names that apply reads.
 */
#include "TransferPolicy.h"

namespace ParceloraService {

bool TransferPolicy::apply(const Json::Value& changes, std::string& error)
{
    if (!changes.isObject()) {
        error = "the policy must be a JSON object";
        return false;
    }
    // Because the edits go to a copy, a later invalid member cannot leave an earlier one half
    // applied.
    TransferPolicy next = *this;
    if (changes.isMember("route")) {
        const Json::Value& v = changes["route"];
        // Comparing with a string literal matches only that exact JSON string, so a number or null
        // falls into the error branch.
        if (v == "direct")
            next.route = Route::Direct;
        else if (v == "relay")
            next.route = Route::Relay;
        else {
            error = "\"route\" must be \"direct\" or \"relay\"";
            return false;
        }
    }
    if (changes.isMember("passive_side")) {
        const Json::Value& v = changes["passive_side"];
        if (v == "sender")
            next.passiveSide = PassiveSide::Sender;
        else if (v == "receiver")
            next.passiveSide = PassiveSide::Receiver;
        else {
            error = "\"passive_side\" must be \"sender\" or \"receiver\"";
            return false;
        }
    }
    // Both flags are validated before either is read, so a non-boolean value never reaches asBool.
    for (const char* name : {"parallel", "no_retry"}) {
        if (changes.isMember(name) && !changes[name].isBool()) {
            error = std::string("\"") + name + "\" must be true or false";
            return false;
        }
    }
    if (changes.isMember("parallel"))
        next.parallel = changes["parallel"].asBool();
    if (changes.isMember("no_retry"))
        next.noRetry = changes["no_retry"].asBool();
    if (changes.isMember("parallel_number")) {
        const Json::Value& v = changes["parallel_number"];
        // isInt rules out values beyond int range before asInt reads them. For example, 0 and
        // MaxParallelNumber + 1 are both rejected.
        if (!v.isIntegral() || !v.isInt() || v.asInt() < 1 || v.asInt() > MaxParallelNumber) {
            error = "\"parallel_number\" must be a whole number from 1 to " +
                    std::to_string(MaxParallelNumber);
            return false;
        }
        next.parallelNumber = v.asInt();
    }
    *this = next;
    return true;
}

Json::Value TransferPolicy::toJson() const
{
    Json::Value out(Json::objectValue);
    // Every field is always written, so the output can be passed back to apply as a complete
    // policy.
    out["route"] = route == Route::Direct ? "direct" : "relay";
    out["passive_side"] = passiveSide == PassiveSide::Sender ? "sender" : "receiver";
    out["parallel"] = parallel;
    out["parallel_number"] = parallelNumber;
    out["no_retry"] = noRetry;
    return out;
}

} // namespace ParceloraService
