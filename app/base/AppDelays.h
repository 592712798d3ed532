#pragma once

#include <chrono>

// Every fixed pause and time limit of the application, with its production
// value. Tests shorten all of them at once, as for the core library: in-process
// with AppDelays::setDivisor, in child processes with the environment variable
// PARCELORA_TIME_DIVISOR (a whole number, read at the first use). A divisor of
// 1 is production behaviour.
class AppDelays
{
public:
    using ms = std::chrono::milliseconds;

    // How long a second instance waits for the first one's local server to
    // accept it, and then for the server to take more of its message.
    static constexpr ms IpcConnectWait{3000};
    static constexpr ms IpcWriteWait{3000};
    // How long the first instance waits for more of a connected client's
    // message before it drops the connection.
    static constexpr ms IpcReadWait{1000};

    // A file row redraws a moving transfer at most this often.
    static constexpr ms FileRowRefresh{200};
    // A transfer card redraws its totals at most this often.
    static constexpr ms CardSummaryRefresh{200};
    // A transfer card stops telling the time left once no byte moved for
    // this long.
    static constexpr ms CardStallNotice{5000};
    // A running transfer hands its cards the latest state of each file at
    // most once a frame, however fast the states come.
    static constexpr ms CardFileStates{16};
    // While a transfer's files move, the GUI thread fetches their states
    // this often instead of being woken for each one.
    static constexpr ms TransferFileStates{10};
    // A card's file list follows the file in progress at most this often:
    // each step builds the rows that come into view.
    static constexpr ms CardListFollow{100};

    // The automatic log-in with the stored account tries again this often.
    static constexpr ms LogInRetry{30000};
    // The longest a dialog waits for the outcome of a service request it runs
    // synchronously (registration, password change).
    static constexpr ms ServiceReplyWait{10000};

    // One step of the countdown of a key's validity in the waiting dialog.
    static constexpr ms KeyCountdownTick{1000};

    // Cards that show a key's validity refresh its remaining time this often.
    static constexpr ms KeyValidityRefresh{60000};

    // The push listener looks after its task once a tick; back-off after
    // failures is counted in ticks.
    static constexpr ms PushListenerTick{60000};
    // A desktop toast closes itself after this long.
    static constexpr ms ToastLifetime{10000};

    // A device entry re-reads its marks and time this often; the share-link
    // button its state.
    static constexpr ms DeviceEntryRefresh{60000};
    static constexpr ms ShareStateRefresh{60000};
    // A device menu ignores the wheel this long after it opened.
    static constexpr ms MenuWheelGrace{1000};
    // One step of the social share panel's slide.
    static constexpr ms PanelSlideStep{10};

    // How often the queued analytics events are sent.
    static constexpr ms AnalyticsFlush{10000};
    // The longest the update check waits for the update document.
    static constexpr ms UpdateCheckWait{30000};

    // While the program closes, it looks this often whether its transfers
    // have stopped.
    static constexpr ms SafeCloseCheck{500};
    // A close ends the program's work soon after TaskStopLimit from its
    // start, whatever holds its transfers. Those it tells to stop have until
    // SafeCloseLimit after the start to end on their own: each one's
    // farewell to its transfer server is bounded by the core
    // (Velkaro::Delays::FarewellLimit, two seconds). The ones still running
    // then are stopped hard, told again (which cuts a farewell short) and
    // waited for until TaskStopLimit after the start, all of them together;
    // a task that has not ended by then waits where no cancel reaches it (in
    // a file system that stopped answering), is left behind, and the program
    // ends without it. A task stopped late in the close still gets
    // TaskStopGrace; without a close, the tasks get TaskStopLimit. Never
    // divided: they leave room for a farewell, which is not divided either.
    static constexpr ms SafeCloseLimit{4000};
    static constexpr ms TaskStopLimit{7000};
    static constexpr ms TaskStopGrace{2000};
    // A close waits this long at most, from its start, for history entries
    // that meet the database another program holds locked (a database
    // browser, a backup); while the program runs they wait for as long as
    // the lock lasts, looking this often whether it was let go.
    static constexpr ms HistoryLockWait{8000};
    static constexpr ms HistoryLockLook{100};
    // The window waits this long at most for such a lock in one go; once a
    // statement met it, the window's statements do not wait for it again
    // until a retry is due, and what the window could not read is read
    // again this often.
    static constexpr ms HistoryWindowLockWait{200};
    static constexpr ms HistoryReadRetry{1000};
    // The program's own writer lets the file's write lock go this long
    // between the steps of a large entry, so that the window and other
    // programs waiting for it find it free.
    static constexpr ms HistoryWriteStepPause{5};
    // How long an action waits for a user's drive to answer a look at a file
    // or folder before it goes on without the answer and takes it once it
    // comes: a drive that stops answering holds no window. Never divided: a
    // drive on a busy machine answers in this time, whatever the divisor.
    static constexpr ms DriveAnswerWait{500};
    // The longest the Input Key dialog waits for the link-sharing terms.
    static constexpr ms TermsFetchWait{15000};
    // What the program still tells the service on its way out (withdrawing
    // the device from nearby searches) waits this long at most: the service
    // may not answer at all. Never divided: it is all a working service has
    // to answer in, however quick the rest of a test's program is.
    static constexpr ms ServiceFarewellLimit{3000};
    // A later start that finds the running instance on its way out waits
    // this long at most for it to end (never divided: it outlasts the
    // farewell above), looking this often.
    static constexpr ms EndingInstanceWait{10000};
    static constexpr ms EndingInstanceLook{100};

    // The production value divided by the current divisor (at least 1 ms).
    static ms scaled(ms production);
    // The same in whole milliseconds, as Qt's waits take them.
    static int scaledMsecs(ms production);

    static void setDivisor(int divisor);
    static int divisor();
};
