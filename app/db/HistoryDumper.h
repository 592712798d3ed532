#pragma once

#include <memory>

// Debugging aid: writes the history tables to the debug log.
class HistoryDumper
{
public:
    static HistoryDumper* instance();
    static void deleteInstance();

    void dumpAll();
    void dumpMain();
    void dumpFile();
    void dumpSend24();
    void dumpRecvShareDev();

private:
    HistoryDumper() = default;

    static std::unique_ptr<HistoryDumper> s_instance;
};
