#pragma once

#include <chrono>

namespace Velkaro {

// Every fixed pause and time limit of the core library, with its production
// value. Tests shorten all of them at once: in-process with
// Delays::setDivisor, in child processes with the environment variable
// PARCELORA_TIME_DIVISOR (a whole number, read at the first use). A divisor of
// 1 is production behaviour. Time limits that the service or a peer imposes
// (answers, protocol fields) are not delays and are never divided.
class Delays
{
public:
    using ms = std::chrono::milliseconds;

    // The unit of the retry pauses between REST tries (sleepSeconds).
    static constexpr ms RetrySecond{1000};
    // How long the event thread waits for an event before it looks at the
    // running flag again.
    static constexpr ms EventRound{5000};

    // REST requests: the whole of an ordinary request, and the time to get
    // connected. A request whose caller sets its own limit (a long poll) has
    // that limit instead, and the answer may be held back that long.
    static constexpr ms RestRequestLimit{120000};
    static constexpr ms RestConnectLimit{15000};
    // While a request body goes out or an answer comes in, fewer than
    // RestLowSpeedBytes within this window give the request up (a byte
    // count, never divided).
    static constexpr ms RestLowSpeedWindow{15000};
    static constexpr long RestLowSpeedBytes = 1024;
    // How long a transfer server may hold a state exchange before it is
    // sent again; longer than the server's own wait for a peer.
    static constexpr ms StateExchangeHold{900000};
    // What a canceled client still tells a server on its way out (a
    // transfer's "cancel") waits this long at most: the server may not
    // answer at all, and a closing program waits for it. Never divided: it is
    // all a working server has to answer in, however quick the rest of a
    // test's program is.
    static constexpr ms FarewellLimit{2000};

    // File transports: a failed try is repeated within this window, after a
    // short pause for the first tries and a long one later.
    static constexpr ms TransferRetryWindow{10000};
    static constexpr ms TransferRetryPause{200};
    static constexpr ms TransferRetryLongPause{1000};
    // How long a transport waits for a connection, and how long a connection
    // may stay below the minimum speed before it is dropped (whole seconds).
    static constexpr ms TransferConnectTimeout{10000};
    static constexpr ms TransferLowSpeedTime{10000};
    // Pictures (device pictures, thumbnails): how long a picture transfer
    // may move less than the transports' minimum speed (whole seconds).
    static constexpr ms PictureLowSpeedTime{10000};
    // The step in which a file callback waits to hold its speed limit.
    static constexpr ms SpeedLimitStep{100};

    // Local HTTP server: idle connections are closed after this (whole
    // seconds); a peer that moves no byte for the stall time (plus the extra
    // per 200 registrations) is given up.
    static constexpr ms LocalServerConnectionTimeout{10000};
    static constexpr ms LocalServerStall{15000};
    static constexpr ms LocalServerStallPer200{1000};
    static constexpr ms LocalServerWaitSlack{1000};
    // Local HTTP server: the whole header block of a request must arrive
    // within this, counted from the connection's start or its previous
    // request's end; the connections are looked after in steps of this.
    static constexpr ms LocalServerHeaderDeadline{10000};
    static constexpr ms LocalServerWatchStep{250};

    // Push listener: a long poll is given up after the base time plus a random
    // part of the spread (whole seconds, at least one); after a failed poll the
    // listener pauses for the base pause plus a random part of its spread.
    static constexpr ms PushPollTimeout{60000};
    static constexpr ms PushPollTimeoutSpread{30000};
    static constexpr ms PushErrorPause{5000};
    static constexpr ms PushErrorPauseSpread{10000};

    // Transfer tasks: how long a hybrid upload keeps waiting for the direct
    // route after the server route succeeded, and how often the race looks
    // at the direct route; the pause before a refused rename of a received
    // file is tried again, and how long whole files may wait for their folder
    // to take them before the receive fails.
    static constexpr ms HybridDirectGrace{3000};
    static constexpr ms HybridRaceRound{1000};
    static constexpr ms RenameRetryPause{500};
    static constexpr ms PlaceRetryWindow{60000};

    // The production value divided by the current divisor (at least 1 ms).
    static ms scaled(ms production);
    // The same in whole seconds, at least one, for limits that take seconds.
    static long scaledSeconds(ms production);

    static void setDivisor(int divisor);
    static int divisor();
};

} // namespace Velkaro
