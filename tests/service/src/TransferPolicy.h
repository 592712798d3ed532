#pragma once

#include <json/value.h>

#include <string>

namespace ParceloraService {

// How the transfer server runs a key's transfers: which route and passive side
// a round takes, and the parallel and retry members of every answer.
struct TransferPolicy
{
    enum class Route
    {
        Direct,
        Relay
    };
    enum class PassiveSide
    {
        Sender,
        Receiver
    };

    static constexpr int MaxParallelNumber = 64;

    Route route = Route::Direct;
    PassiveSide passiveSide = PassiveSide::Sender;
    bool parallel = true;
    int parallelNumber = 5;
    bool noRetry = false;

    // Changes the members that the object names ("route", "passive_side",
    // "parallel", "parallel_number", "no_retry"); other members are ignored.
    // False, with a reason and nothing changed, when a named member is bad.
    bool apply(const Json::Value& changes, std::string& error);
    Json::Value toJson() const;
};

} // namespace ParceloraService
