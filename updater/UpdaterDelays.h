#pragma once

namespace Updater {

// The updater's fixed delays, with their production values. Tests shorten
// them in-process with setDivisor, or for a started updater through the
// environment variable PARCELORA_TIME_DIVISOR (a whole number above 0).
class UpdaterDelays
{
public:
    // The window is up before the network work begins.
    static constexpr int StartDelayMs = 1000;
    // The longest the update document may take to arrive, as long as the
    // main program waits for it.
    static constexpr int DocumentWaitMs = 30000;
    // A download that moves less than FileDownload::StallMinimumBytes in
    // this time has stalled.
    static constexpr int StallWindowMs = 60000;
    // The longest a whole download may take, however steadily it moves: an
    // installer on a slow line arrives well within it.
    static constexpr int DownloadLimitMs = 60 * 60 * 1000;
    // The longest the installer waits for the program to end; past it, the
    // installer is not run.
    static constexpr int ProgramEndLimitMs = 30000;
    // How often the program's end is looked for meanwhile.
    static constexpr int ProgramEndPollMs = 100;

    static int startDelay();
    static int documentWait();
    static int stallWindow();
    static int downloadLimit();
    static int programEndLimit();
    static int programEndPoll();

    static void setDivisor(int divisor);
    static int divisor();

private:
    static int scaled(int ms);
};

} // namespace Updater
