#pragma once

#include "FileListText.h"
#include "TransferPolicy.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ParceloraService {

class RelayStore;

// One transfer of a key on one channel: the sending side, the receiving
// side(s), the files and the rounds. A paired transfer carries one sender and
// one receiver through rounds that start when both asked for them (direct
// route) or through the relay store; a store transfer lets the sender upload to
// the relay store alone and any number of receivers fetch from it.
//
// Not locked by itself: the owner calls it under its lock, and re-runs step()
// for a held exchange whenever something changed.
class TransferSession
{
public:
    enum class Kind
    {
        Paired,
        Store
    };
    enum class Route
    {
        Direct,
        Relay
    };
    enum class Phase
    {
        Waiting,
        Running,
        Complete,
        Canceled,
        Failed
    };
    enum class Role
    {
        Sender,
        Receiver
    };

    // The host that direct-route file URLs name: 127.0.0.1 for every device
    // (all tests on one machine), or the "device_ip" the passive side reported,
    // as the real service does (hosts of their own).
    enum class DirectAddress
    {
        Loopback,
        Reported
    };

    using File = FileListText::File;

    // What one state request says.
    struct Report
    {
        std::string state;
        bool hasFiles = false;
        std::vector<File> files;
        bool wantParallel = false;
        int listenPort = 0;
        std::string deviceIp;
        std::set<std::string> blackList;
        // The side's task ("task_time"); 0 when it sent none.
        std::uint64_t taskTime = 0;
    };

    // What a step needs to know of the key and the clock.
    struct Context
    {
        std::int64_t nowMs = 0;
        bool keyExpired = false;
        TransferPolicy policy;
        // The key's creator: the receiving side's peer.
        std::string ownerDeviceId;
        // A paired transfer may go through the relay store.
        bool relayAllowed = false;
        // Hybrid keys: the sender's store upload on the primary channel is whole.
        bool primarySealed = false;
        std::int64_t peerTimeoutMs = 0;
        DirectAddress directAddress = DirectAddress::Loopback;
    };

    static constexpr int MaxRounds = 20;

    TransferSession(Kind kind, bool directChannel, std::string token, std::vector<File> files,
                    RelayStore& relay);
    ~TransferSession();

    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // Takes a side's request in and returns the number of its exchange, or 0
    // with the answer in refusal when the side may not take part.
    std::uint64_t begin(Role role, const std::string& deviceId, const Report& report,
                        const Context& context, Json::Value& refusal);
    // An answer as it goes out. One with a file list may be long: its list is
    // written straight into the text, never built as a tree, and the answer
    // kept for a side that asks again is shared, never copied.
    struct Reply
    {
        // The members other than the file list.
        Json::Value value;
        // The whole answer, compact.
        std::string text;
    };
    using Answer = std::shared_ptr<const Reply>;

    // The answer to the side's exchange once it is decided; nothing while the
    // exchange is to be held.
    Answer step(Role role, const std::string& deviceId, std::uint64_t exchange,
                const Context& context);
    // Ends the transfer from outside (the key was reissued or dropped): held
    // exchanges are answered "cancel", relayed bytes are deleted.
    void abandon();

    bool hasReceiver(const std::string& deviceId) const;
    bool sealed() const { return m_sealed; }
    Json::Value toJson() const;

    // An answer without files.
    static Json::Value plainAnswer(const std::string& state, const TransferPolicy& policy,
                                   bool parallel);
    static Answer shared(Json::Value answer);
    static Reply reply(Json::Value answer);

private:
    struct Side
    {
        std::string deviceId;
        bool joined = false;
        std::string state;
        std::uint64_t exchanges = 0;
        int listenPort = 0;
        std::string deviceIp;
        std::set<std::string> blackList;
        bool wantParallel = false;
        std::vector<std::uint64_t> reported;
        // The last request carried a file list.
        bool reportedNow = false;
        // A store receiver's own end word, for the task that ended its part.
        std::string end;
        std::uint64_t taskTime = 0;
        std::int64_t lastSeenMs = 0;
        std::uint64_t pending = 0;
        std::string pendingState;
        std::uint64_t answered = 0;
        Answer answer;
    };

    static bool isEnd(Phase phase);
    static const char* phaseName(Phase phase);
    Side* sideOf(Role role, const std::string& deviceId);
    Side* boundReceiver();
    const Side* boundReceiver() const;
    Answer settle(Side& side, Json::Value answer);
    Answer settle(Side& side, Reply answer);

    Answer relayStep(Role role, Side& me, const Context& context);
    Answer barrierStep(Role role, Side& me, const Context& context);
    void meet(const Context& context);
    // The host of the passive side's local server as file URLs name it;
    // empty when the side reported no usable address.
    static std::string directHost(const Side& passive, const Context& context);
    Reply senderRelayRound(const Context& context);
    void end(Role role, Side& side, Phase phase, const char* word);

    Reply answer(const std::string& state, Role role, const Side& me, const Context& context) const;
    Json::Value endAnswer(const std::string& word, Role role, const Side& me,
                          const Context& context) const;
    bool parallelFor(const Side& me, const Context& context) const;
    std::uint64_t receiverHolds(const std::vector<std::uint64_t>& reported, std::size_t i) const;
    bool whole(const std::vector<std::uint64_t>& reported) const;
    bool storeWhole() const;
    bool silent(const Side& side, const Context& context) const;
    std::string relayUrl(std::size_t index) const;

    Kind m_kind;
    bool m_directChannel;
    std::string m_token;
    std::vector<File> m_files;
    RelayStore& m_relay;
    Route m_route = Route::Direct;
    Phase m_phase = Phase::Waiting;
    int m_round = 0;
    bool m_sealed = false;
    bool m_abandoned = false;
    // Direct route: where this round's files are, and who serves them.
    std::string m_directBase;
    bool m_senderPassive = true;
    std::uint64_t m_exchanges = 0;
    // The clock of the step being taken.
    std::int64_t m_now = 0;
    Side m_sender;
    std::map<std::string, Side> m_receivers;
};

} // namespace ParceloraService
