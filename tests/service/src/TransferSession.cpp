/*
 * Runs the state machine of one transfer. begin records a side's request and gives it an exchange
 * number; step then either decides that exchange's answer or returns null to hold it, going
 * through relayStep or barrierStep depending on the route. meet settles both sides of a paired
 * direct round together. settle keeps each answer on its side, so a repeat of the same exchange
 * gets the same shared Reply. Answers are built as a JSON tree for the plain members, while
 * TextWriter writes the file list straight into the text; RelayStore is asked about, and told of,
 * the relayed bytes.
 */
#include "TransferSession.h"

#include "JsonText.h"
#include "RelayStore.h"
#include "TransferPaths.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace ParceloraService {

namespace {

// The escaped form of a byte of a JSON string, or null for a byte that
// stands as it is. The requests that brought the names were checked to be
// UTF-8.
const char* escapeOf(unsigned char c, char (&buffer)[8])
{
    // Printable bytes other than the quote and the backslash pass unchanged, and so does every
    // byte of 0x80 or above in a UTF-8 sequence; for example 'a' (0x61) gives null.
    if (c >= 0x20 && c != '"' && c != '\\')
        return nullptr;
    if (c == '"')
        return "\\\"";
    if (c == '\\')
        return "\\\\";
    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
    return buffer;
}

// Writes a long answer straight into its text's room, many thousand entries
// of small pieces: no append of its own for each piece.
class TextWriter
{
public:
    // m_used starts at the string's current length, so writing appends after what the string
    // already holds.
    explicit TextWriter(std::string& text) : m_text(text), m_used(text.size()) {}
    // Cuts the string back to what was written; room() may have grown it beyond m_used.
    ~TextWriter() { m_text.resize(m_used); }

    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Room for at most n more bytes, written from the start of the room on
    // and kept by done().
    char* room(std::size_t n)
    {
        // The string grows at least by doubling, so many small calls cost amortised constant time.
        // For example, size 100, used 90 and n 40 resize it to 200. A resize may move the buffer,
        // so a pointer from an earlier room() is invalid after the next call.
        if (m_text.size() < m_used + n)
            m_text.resize(std::max(m_text.size() * 2, m_used + n));
        return &m_text[m_used];
    }
    // end must point into the room last returned. Bytes beyond it are not kept, and a later resize
    // or the destructor overwrites or cuts them.
    void done(const char* end) { m_used = static_cast<std::size_t>(end - m_text.data()); }

    // The most a string takes as a JSON string.
    static std::size_t quotedBound(const std::string& text) { return 2 + 6 * text.size(); }

    static char* put(char* at, const char* text, std::size_t length)
    {
        std::memcpy(at, text, length);
        return at + length;
    }
    template <std::size_t N> static char* put(char* at, const char (&literal)[N])
    {
        // N counts the literal's terminating NUL, which is not written.
        return put(at, literal, N - 1);
    }
    static char* put(char* at, const std::string& text)
    {
        return put(at, text.data(), text.size());
    }
    // Room for 20 digits and a sign.
    template <typename Number> static char* number(char* at, Number value)
    {
        // 21 bytes hold any 64-bit integer: 20 digits unsigned, or 19 digits and a minus sign. The
        // caller's room must leave that much at this point, since the result is not checked.
        return std::to_chars(at, at + 21, value).ptr;
    }
    static char* quoted(char* at, const std::string& text)
    {
        *at++ = '"';
        // Runs of bytes that need no escape are copied with one memcpy each, flushed before every
        // escape. For example, a"b writes a, then \", then b.
        std::size_t from = 0;
        char buffer[8];
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char* escaped = escapeOf(static_cast<unsigned char>(text[i]), buffer);
            if (!escaped)
                continue;
            at = put(at, text.data() + from, i - from);
            at = put(at, escaped, std::strlen(escaped));
            from = i + 1;
        }
        at = put(at, text.data() + from, text.size() - from);
        *at++ = '"';
        return at;
    }

private:
    std::string& m_text;
    std::size_t m_used;
};

} // namespace

// A store transfer starts on the relay route; a paired one starts direct and may switch in step or
// meet.
TransferSession::TransferSession(Kind kind, bool directChannel, std::string token,
                                 std::vector<File> files, RelayStore& relay)
    : m_kind(kind), m_directChannel(directChannel), m_token(std::move(token)),
      m_files(std::move(files)), m_relay(relay),
      m_route(kind == Kind::Store ? Route::Relay : Route::Direct)
{
}

TransferSession::~TransferSession() = default;

bool TransferSession::isEnd(Phase phase)
{
    return phase == Phase::Complete || phase == Phase::Canceled || phase == Phase::Failed;
}

const char* TransferSession::phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Waiting:
        return "waiting";
    case Phase::Running:
        return "running";
    case Phase::Complete:
        return "complete";
    case Phase::Canceled:
        return "canceled";
    case Phase::Failed:
        return "failed";
    }
    return "";
}

TransferSession::Side* TransferSession::sideOf(Role role, const std::string& deviceId)
{
    // There is one sender whatever the deviceId; receivers are looked up by device, and the result
    // is null for a device that never began.
    if (role == Role::Sender)
        return &m_sender;
    auto it = m_receivers.find(deviceId);
    return it == m_receivers.end() ? nullptr : &it->second;
}

TransferSession::Side* TransferSession::boundReceiver()
{
    // The receiver with the smallest device id in map order. For a paired transfer this is its
    // only receiver, because begin refuses any other device.
    return m_receivers.empty() ? nullptr : &m_receivers.begin()->second;
}

const TransferSession::Side* TransferSession::boundReceiver() const
{
    return m_receivers.empty() ? nullptr : &m_receivers.begin()->second;
}

bool TransferSession::hasReceiver(const std::string& deviceId) const
{
    return m_receivers.count(deviceId) != 0;
}

std::uint64_t TransferSession::begin(Role role, const std::string& deviceId, const Report& report,
                                     const Context& context, Json::Value& refusal)
{
    // A paired transfer binds to its first receiver device. Any other device is refused with
    // "wrong_key" and exchange 0, and no side is created for it.
    if (role == Role::Receiver && m_kind == Kind::Paired && !m_receivers.empty() &&
        !hasReceiver(deviceId)) {
        refusal = plainAnswer("wrong_key", context.policy, false);
        return 0;
    }
    // operator[] creates a receiver's side on its first request.
    Side& side = role == Role::Sender ? m_sender : m_receivers[deviceId];
    // A store receiver's part ends with its task: a later task of the same
    // device (a resume, the key typed again) starts a new part from what it
    // reports holding, and only the task that ended is told its end word.
    if (!side.end.empty() && report.taskTime != 0 && report.taskTime != side.taskTime) {
        side.end.clear();
        side.reported.clear();
    }
    side.taskTime = report.taskTime;
    side.deviceId = deviceId;
    side.joined = true;
    side.state = report.state;
    ++side.exchanges;
    side.listenPort = report.listenPort;
    side.deviceIp = report.deviceIp;
    side.blackList = report.blackList;
    side.wantParallel = report.wantParallel;
    side.reportedNow = report.hasFiles;
    side.lastSeenMs = context.nowMs;
    if (report.hasFiles) {
        // The list replaces the sizes held before. A request without a list leaves them in place
        // and sets reportedNow to false.
        side.reported.clear();
        for (const File& f : report.files)
            side.reported.push_back(f.size);
        // The sender's own list is the transfer's list from now on; a relayed
        // file whose size changed starts over in the store (RelayStore::prepare).
        if (role == Role::Sender && !m_sealed)
            m_files = report.files;
    }
    // A newer exchange replaces a held one; that one is told "fail" below.
    side.pending = ++m_exchanges;
    // m_exchanges counts across all sides, so every exchange number in the session is unique and
    // non-zero; 0 stays free to mean "none" or a refusal.
    side.pendingState = report.state;
    return side.pending;
}

TransferSession::Answer TransferSession::settle(Side& side, Json::Value answer)
{
    return settle(side, reply(std::move(answer)));
}

TransferSession::Answer TransferSession::settle(Side& side, Reply answer)
{
    // Kept so that a repeat of this exchange number returns this very object (see step).
    side.answer = std::make_shared<const Reply>(std::move(answer));
    // A side that was held was there all along: its silence starts now.
    side.lastSeenMs = m_now;
    // pending 0 marks the side as no longer held, which barrierStep, meet and silent rely on.
    side.answered = side.pending;
    side.pending = 0;
    return side.answer;
}

TransferSession::Answer TransferSession::step(Role role, const std::string& deviceId,
                                              std::uint64_t exchange, const Context& context)
{
    // settle reads m_now for lastSeenMs, so it must be set before any settle in this step.
    m_now = context.nowMs;
    Side* me = sideOf(role, deviceId);
    // An unknown receiver gets a fresh "fail" that is not kept anywhere.
    if (!me)
        return shared(plainAnswer("fail", context.policy, false));
    // A side asking again with an exchange already answered gets the kept answer unchanged.
    if (me->answered == exchange)
        return me->answer;
    if (me->pending != exchange) {
        // Replaced by a newer exchange of the same side: it only learns how
        // the transfer ended, if it did.
        const char* word = m_abandoned || m_phase == Phase::Canceled ? "cancel"
                           : m_phase == Phase::Complete              ? "complete"
                                                                     : "fail";
        return shared(plainAnswer(word, context.policy, false));
    }

    const std::string state = me->pendingState;
    // Abandonment outranks everything, including the side's own cancel or fail.
    if (m_abandoned)
        return settle(*me, endAnswer("cancel", role, *me, context));
    if (state == "cancel") {
        end(role, *me, Phase::Canceled, "cancel");
        return settle(*me, endAnswer("cancel", role, *me, context));
    }
    if (state == "fail") {
        end(role, *me, Phase::Failed, "fail");
        return settle(*me, endAnswer("fail", role, *me, context));
    }

    // A store receiver whose part has ended is answered its own end word, whatever the transfer's
    // phase, which the other receivers still share.
    if (role == Role::Receiver && m_kind == Kind::Store && !me->end.empty()) {
        if (me->end == "complete")
            return settle(*me, answer("complete", role, *me, context));
        return settle(*me, endAnswer(me->end, role, *me, context));
    }
    if (m_phase == Phase::Canceled)
        return settle(*me, endAnswer("cancel", role, *me, context));
    if (m_phase == Phase::Failed)
        return settle(*me, endAnswer("fail", role, *me, context));
    // For a store transfer, Complete only means the upload is whole; receivers still have to
    // fetch, so they fall through.
    if (m_phase == Phase::Complete && (m_kind == Kind::Paired || role == Role::Sender))
        return settle(*me, answer("complete", role, *me, context));

    if (state == "query")
        return settle(*me, answer("query", role, *me, context));
    // Only "transfer" and "complete" advance a round ("query" is answered above). Any other state,
    // including an empty one, gets "fail" without ending the transfer.
    if (state != "transfer" && state != "complete")
        return settle(*me, plainAnswer("fail", context.policy, parallelFor(*me, context)));

    // The switch to the relay route happens only while Waiting, before any round runs; a later
    // change of policy does not move a running direct transfer.
    if (m_kind == Kind::Paired && m_route == Route::Direct && m_phase == Phase::Waiting &&
        context.relayAllowed && context.policy.route == TransferPolicy::Route::Relay)
        m_route = Route::Relay;
    if (m_route == Route::Relay)
        return relayStep(role, *me, context);
    return barrierStep(role, *me, context);
}

void TransferSession::end(Role role, Side& side, Phase phase, const char* word)
{
    // A store receiver's end stops only its own part. It keeps the first word and leaves the phase
    // and the relayed bytes to the others.
    if (role == Role::Receiver && m_kind == Kind::Store) {
        if (side.end.empty())
            side.end = word;
        return;
    }
    // The first end wins; later calls neither change the phase nor drop the bytes again.
    if (isEnd(m_phase))
        return;
    m_phase = phase;
    m_relay.drop(m_token);
}

void TransferSession::abandon()
{
    m_abandoned = true;
    // An earlier end phase such as Complete is kept, but the relayed bytes are dropped in every
    // case.
    if (!isEnd(m_phase))
        m_phase = Phase::Canceled;
    m_relay.drop(m_token);
}

bool TransferSession::silent(const Side& side, const Context& context) const
{
    // A side that never came, or is held right now, is not silent: a held side is waiting on the
    // server.
    if (!side.joined || side.pending != 0)
        return false;
    std::int64_t last = side.lastSeenMs;
    // For a relay sender, writes to the store count as signs of life. For example, last exchange
    // at 0, last write at 9000, now 10000 and timeout 5000 give not silent.
    if (&side == &m_sender && m_route == Route::Relay)
        last = std::max(last, m_relay.lastWriteMs(m_token));
    return context.nowMs - last > context.peerTimeoutMs;
}

TransferSession::Answer TransferSession::relayStep(Role role, Side& me, const Context& context)
{
    const std::string& state = me.pendingState;
    if (role == Role::Sender) {
        // Once sealed, every later sender exchange is answered "complete".
        if (m_sealed)
            return settle(me, answer("complete", role, me, context));
        if (state == "transfer") {
            // A paired relay sender is held until a receiver appears, or told "no_request" once
            // the key has expired.
            if (m_kind == Kind::Paired && m_receivers.empty()) {
                if (context.keyExpired)
                    return settle(
                        me, plainAnswer("no_request", context.policy, parallelFor(me, context)));
                return nullptr;
            }
            return settle(me, senderRelayRound(context));
        }
        // A sender's "complete" seals only when the store holds every file at full size; otherwise
        // it gets another upload round.
        if (storeWhole()) {
            m_sealed = true;
            m_relay.seal(m_token);
            // A paired transfer stays in its phase until the receiver confirms.
            if (m_kind == Kind::Store)
                m_phase = Phase::Complete;
            return settle(me, answer("complete", role, me, context));
        }
        return settle(me, senderRelayRound(context));
    }

    // A receiver's "complete" is taken on trust when it carried no list, or when its list matches
    // every file's size.
    if (state == "complete" && (!me.reportedNow || whole(me.reported))) {
        if (m_kind == Kind::Store)
            me.end = "complete";
        else
            m_phase = Phase::Complete;
        return settle(me, answer("complete", role, me, context));
    }
    if (m_sealed) {
        // Sealed means every byte is there, so the receiver is sent to fetch at once.
        if (m_phase == Phase::Waiting)
            m_phase = Phase::Running;
        return settle(me, answer("transfer", role, me, context));
    }
    // No upload under way yet: wait for one, unless no sender will come.
    if ((!m_sender.joined && context.keyExpired) || silent(m_sender, context)) {
        end(role, me, Phase::Failed, "fail");
        return settle(me, endAnswer("fail", role, me, context));
    }
    // The sender's upload is under way: the receiver fetches the bytes as
    // they arrive (the store passes each piece on once it holds it).
    if (m_phase == Phase::Running && m_relay.lastWriteMs(m_token) != 0)
        return settle(me, answer("transfer", role, me, context));
    // The receiver stays held until the upload starts or the sender goes silent.
    return nullptr;
}

TransferSession::Reply TransferSession::senderRelayRound(const Context& context)
{
    // Rounds are counted together with the direct rounds in meet; with MaxRounds 20, the 21st
    // round fails.
    if (++m_round > MaxRounds) {
        end(Role::Sender, m_sender, Phase::Failed, "fail");
        return reply(endAnswer("fail", Role::Sender, m_sender, context));
    }
    m_phase = Phase::Running;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        // Each file is prepared with its size, and any refusal fails the whole transfer.
        if (!m_relay.prepare(m_token, i, m_files[i].size)) {
            end(Role::Sender, m_sender, Phase::Failed, "fail");
            return reply(endAnswer("fail", Role::Sender, m_sender, context));
        }
    }
    m_relay.markUploading(m_token);
    return answer("transfer", Role::Sender, m_sender, context);
}

TransferSession::Answer TransferSession::barrierStep(Role role, Side& me, const Context& context)
{
    // The sender's peer is the bound receiver; a receiver's peer is the sender.
    Side* other = role == Role::Sender ? boundReceiver() : &m_sender;
    if (!other || !other->joined) {
        // With an expired key and no receiver, the sender is told "no_request" without ending the
        // transfer, while a receiver in the same case fails.
        if (context.keyExpired && role == Role::Sender)
            return settle(me, plainAnswer("no_request", context.policy, parallelFor(me, context)));
        // On the direct channel of a hybrid key whose primary upload is whole, no sender will
        // come, so the receiver fails at once.
        bool senderGone = role == Role::Receiver && m_directChannel && context.primarySealed;
        if (context.keyExpired || senderGone) {
            end(role, me, Phase::Failed, "fail");
            return settle(me, endAnswer("fail", role, me, context));
        }
        return nullptr;
    }
    // The barrier: the other side must be held right now with "transfer" or "complete"; a held
    // "query" or a side that is not held does not count.
    bool otherReady = other->pending != 0 &&
                      (other->pendingState == "transfer" || other->pendingState == "complete");
    if (!otherReady) {
        if (silent(*other, context)) {
            end(role, me, Phase::Failed, "fail");
            return settle(me, endAnswer("fail", role, me, context));
        }
        return nullptr;
    }
    // meet settles both sides, except when it falls back to the relay route, where only the sender
    // is settled.
    meet(context);
    // A pending of 0 means meet settled this side. Otherwise its exchange is still open and goes
    // on through relayStep.
    if (me.pending == 0)
        return me.answer;
    // Switched to the relay route: the receiver waits for the upload.
    return relayStep(role, me, context);
}

void TransferSession::meet(const Context& context)
{
    Side& sender = m_sender;
    // Reached only from barrierStep after a joined peer was found, so a receiver exists here.
    Side& receiver = *boundReceiver();
    // Both sides "complete" and the receiver's list whole end the transfer without a new round.
    if (sender.pendingState == "complete" && receiver.pendingState == "complete" &&
        (!receiver.reportedNow || whole(receiver.reported))) {
        m_phase = Phase::Complete;
        settle(sender, answer("complete", Role::Sender, sender, context));
        settle(receiver, answer("complete", Role::Receiver, receiver, context));
        return;
    }

    // The passive side runs the local server the active side connects to, and the choice is read
    // from the policy each round.
    m_senderPassive = context.policy.passiveSide == TransferPolicy::PassiveSide::Sender;
    Side& passive = m_senderPassive ? sender : receiver;
    Side& active = m_senderPassive ? receiver : sender;
    const std::string port = std::to_string(passive.listenPort);
    const std::string host = directHost(passive, context);
    const bool loopback = context.directAddress == DirectAddress::Loopback;
    // Reachable needs a host from directHost, a port from 1 to 65535, and "host:port" (and, when
    // loopback, "localhost:port") absent from the active side's black list. For example, loopback,
    // port 8080 and a black list holding "localhost:8080" give unreachable.
    bool reachable = !host.empty() && passive.listenPort > 0 && passive.listenPort <= 65535 &&
                     active.blackList.count(host + ":" + port) == 0 &&
                     (!loopback || active.blackList.count("localhost:" + port) == 0);
    // When falling back to relay, only the sender gets an upload round; the receiver stays held
    // until relayStep lets it fetch.
    if (!reachable && context.relayAllowed) {
        m_route = Route::Relay;
        m_directBase.clear();
        settle(sender, senderRelayRound(context));
        return;
    }
    // When the peer cannot be reached, the short circuit skips ++m_round, so that failure does not
    // count a round.
    if (!reachable || ++m_round > MaxRounds) {
        end(Role::Sender, sender, Phase::Failed, "fail");
        settle(sender, endAnswer("fail", Role::Sender, sender, context));
        settle(receiver, endAnswer("fail", Role::Receiver, receiver, context));
        return;
    }
    m_phase = Phase::Running;
    // Each round gets its own base, ending in the round number and "/", for example
    // ".../<token>/3/"; answer() appends each file's index.
    m_directBase = "http://" + host + ":" + port + TransferPaths::Direct + m_token + "/" +
                   std::to_string(m_round) + "/";
    settle(sender, answer("transfer", Role::Sender, sender, context));
    settle(receiver, answer("transfer", Role::Receiver, receiver, context));
}

std::string TransferSession::directHost(const Side& passive, const Context& context)
{
    // Loopback ignores any address the side reported.
    if (context.directAddress == DirectAddress::Loopback)
        return "127.0.0.1";
    // Only an IPv4 address in dotted form goes into a URL; anything else the
    // side sent could not be reached and must not shape the URL.
    in_addr parsed;
    char text[INET_ADDRSTRLEN] = {0};
    // Anything that is not a dotted IPv4 address, such as an IPv6 address or a host name, gives
    // the empty string. What goes out is inet_ntop's own text, not the side's.
    if (::inet_pton(AF_INET, passive.deviceIp.c_str(), &parsed) != 1 ||
        !::inet_ntop(AF_INET, &parsed, text, sizeof text))
        return std::string();
    return text;
}

std::string TransferSession::relayUrl(std::size_t index) const
{
    return std::string("http://") + TransferPaths::ServerIpPlaceholder + TransferPaths::Relay +
           m_token + "/" + std::to_string(index);
}

std::uint64_t TransferSession::receiverHolds(const std::vector<std::uint64_t>& reported,
                                             std::size_t i) const
{
    // For example, a file of size 100 with 120 reported gives 0, and with 60 reported gives 60.
    if (i >= reported.size() || i >= m_files.size())
        return 0;
    // More than the file has means the receiver's copy is not this file: start over.
    return reported[i] > m_files[i].size ? 0 : reported[i];
}

bool TransferSession::whole(const std::vector<std::uint64_t>& reported) const
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        // A missing entry means not whole, and reported entries beyond the files are ignored; with
        // no files the result is true.
        if (i >= reported.size() || reported[i] != m_files[i].size)
            return false;
    }
    return true;
}

bool TransferSession::storeWhole() const
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        RelayStore::FileState f = m_relay.state(m_token, i);
        // Each file must be known to the store, have the listed size, and be held in full.
        if (!f.known || f.size != m_files[i].size || f.held != f.size)
            return false;
    }
    return true;
}

bool TransferSession::parallelFor(const Side& me, const Context& context) const
{
    // When the policy turns parallel off, it overrides every side's wish.
    if (!context.policy.parallel)
        return false;
    if (m_route == Route::Relay)
        return me.wantParallel;
    // A side whose peer has not come yet is answered its own wish: the client
    // sends the answer back as its next wish, so a "false" here would hold
    // the whole transfer to one stream once the peer asks for parallel too.
    const Side* receiver = boundReceiver();
    if (!m_sender.joined || !receiver || !receiver->joined)
        return me.wantParallel;
    // Once both sides have come, parallel needs both of them to want it.
    return m_sender.wantParallel && receiver->wantParallel;
}

TransferSession::Answer TransferSession::shared(Json::Value answer)
{
    return std::make_shared<const Reply>(reply(std::move(answer)));
}

TransferSession::Reply TransferSession::reply(Json::Value answer)
{
    Reply out;
    // The text is made from the tree before the tree is moved into value.
    out.text = JsonText::compact(answer);
    out.value = std::move(answer);
    return out;
}

Json::Value TransferSession::plainAnswer(const std::string& state, const TransferPolicy& policy,
                                         bool parallel)
{
    Json::Value out(Json::objectValue);
    out["state"] = state;
    out["parallel_transfer"] = parallel;
    out["parallel_number"] = policy.parallelNumber;
    out["no_retry"] = policy.noRetry;
    return out;
}

Json::Value TransferSession::endAnswer(const std::string& word, Role role, const Side& me,
                                       const Context& context) const
{
    Json::Value out = plainAnswer(word, context.policy, parallelFor(me, context));
    // The sender's peer is the paired receiver, with none for a store transfer; a receiver's peer
    // is the key's owner. An empty peer is left out.
    std::string peer = role == Role::Sender
                           ? (boundReceiver() && m_kind == Kind::Paired ? boundReceiver()->deviceId
                                                                        : std::string())
                           : context.ownerDeviceId;
    if (!peer.empty())
        out["peer_device_id"] = peer;
    return out;
}

TransferSession::Reply TransferSession::answer(const std::string& state, Role role, const Side& me,
                                               const Context& context) const
{
    Reply out;
    out.value = endAnswer(state, role, me, context);
    // A "query" answer lists the files with empty URLs.
    const bool withUrls = state != "query";
    const Side* receiver = role == Role::Receiver ? &me : boundReceiver();
    // Only on the direct route, once meet has set a round's base, and only for the side meet chose
    // as passive.
    bool passive = m_route == Route::Direct && !m_directBase.empty() &&
                   (role == Role::Sender) == m_senderPassive;
    out.value["passive"] = passive;

    // The list joins the other members as the last one; they are never none
    // ("state" at least). It is written straight into the text.
    std::string& text = out.text;
    text = JsonText::compact(out.value);
    // Drops the closing brace so that "file" joins as the last member.
    text.pop_back();
    // An estimate only; room() grows the string further when names or URLs are longer.
    text.reserve(text.size() + 16 + m_files.size() * (96 + m_directBase.size()));
    text += ",\"file\":[";
    {
        TextWriter writer(text);
        // A direct file's URL is the base and its number.
        const bool directUrls = m_route != Route::Relay && withUrls && !m_directBase.empty();
        std::string url;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            // sent is what the receiver reports holding, checked by receiverHolds; for a relay
            // sender, the store's held count replaces it.
            std::uint64_t sent = receiver ? receiverHolds(receiver->reported, i) : 0;
            if (m_route == Route::Relay && role == Role::Sender)
                sent = m_relay.state(m_token, i).held;
            // On the direct route without a base, or for a query, url stays empty.
            if (m_route == Route::Relay)
                url = withUrls ? relayUrl(i) : std::string();
            else if (directUrls)
                url = m_directBase;
            // The fixed 160 covers the keys, the punctuation and three numbers of at most 21 bytes
            // each, plus the index digits of a direct URL.
            char* at = writer.room(160 + TextWriter::quotedBound(m_files[i].name) +
                                   TextWriter::quotedBound(url));
            at = TextWriter::put(at, i == 0 ? "{" : ",{");
            at = TextWriter::put(at, "\"name\":");
            at = TextWriter::quoted(at, m_files[i].name);
            at = TextWriter::put(at, ",\"sent\":");
            at = TextWriter::number(at, sent);
            at = TextWriter::put(at, ",\"size\":");
            at = TextWriter::number(at, m_files[i].size);
            at = TextWriter::put(at, ",\"time\":");
            at = TextWriter::number(at, m_files[i].time);
            at = TextWriter::put(at, ",\"url\":");
            if (directUrls) {
                // The quoted base without its closing quote, then the number.
                at = TextWriter::quoted(at, url) - 1;
                at = TextWriter::number(at, i);
                *at++ = '"';
            } else {
                at = TextWriter::quoted(at, url);
            }
            at = TextWriter::put(at, "}");
            // Marking each entry done keeps it when the next room() resizes.
            writer.done(at);
        }
    }
    // The writer's destructor has already cut text to the written length at the end of the block
    // above; that is why the writer is scoped before this append.
    text += "]}";
    return out;
}

Json::Value TransferSession::toJson() const
{
    // A side's clock and exchange bookkeeping (lastSeenMs, pending, answered) are not shown.
    auto sideJson = [](const Side& s) {
        Json::Value v(Json::objectValue);
        v["device_id"] = s.deviceId;
        v["state"] = s.state;
        v["exchanges"] = Json::UInt64(s.exchanges);
        v["listen_port"] = s.listenPort;
        v["device_ip"] = s.deviceIp;
        Json::Value black(Json::arrayValue);
        for (const auto& b : s.blackList)
            black.append(b);
        v["black_list"] = black;
        v["parallel_transfer"] = s.wantParallel;
        Json::Value reported(Json::arrayValue);
        for (std::uint64_t r : s.reported)
            reported.append(Json::UInt64(r));
        v["reported"] = reported;
        v["end"] = s.end;
        v["task_time"] = Json::UInt64(s.taskTime);
        return v;
    };
    Json::Value out(Json::objectValue);
    out["kind"] = m_kind == Kind::Paired ? "paired" : "store";
    out["route"] = m_route == Route::Direct ? "direct" : "relay";
    out["phase"] = phaseName(m_phase);
    out["round"] = m_round;
    out["sealed"] = m_sealed;
    Json::Value files(Json::arrayValue);
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        Json::Value f(Json::objectValue);
        f["name"] = m_files[i].name;
        f["size"] = Json::UInt64(m_files[i].size);
        f["time"] = Json::Int64(m_files[i].time);
        // held comes from the store for each file, so it reflects the relayed bytes at the moment
        // of the call.
        f["held"] = Json::UInt64(m_relay.state(m_token, i).held);
        files.append(f);
    }
    out["files"] = files;
    // Null until a sender has joined.
    out["sender"] = m_sender.joined ? sideJson(m_sender) : Json::Value();
    Json::Value receivers(Json::objectValue);
    for (const auto& [id, side] : m_receivers)
        receivers[id] = sideJson(side);
    out["receivers"] = receivers;
    return out;
}

} // namespace ParceloraService
