#pragma once

#include "HistoryInfo.h"

#include <QString>

#include <memory>

class TransInfoGroup;

// Turns the record of a finished transfer into a history entry and stores
// it. Called once per transfer by the send and receive flows, on the GUI
// thread.
class HistoryWriteHelper
{
public:
    static HistoryWriteHelper* instance();
    static void deleteInstance();
    virtual ~HistoryWriteHelper() = default;

    // The new entry's ID, or -1 when it could not be stored.
    int write(const TransInfoGroup& record);
    HistoryInfo makeHistoryInfo(const TransInfoGroup& record);
    // RESULT of an entry: 0 success, 1 failed, 2 canceled, 3 canceled by the
    // user; a status that is no final code counts as success.
    int resultCode(int status, bool userCanceled) const;
    // The configured receive folder for a receive started from a key; empty
    // for every other request, link-sharing downloads included.
    QString recvPathOf(const TransInfoGroup& record) const;

private:
    HistoryWriteHelper() = default;

    static std::unique_ptr<HistoryWriteHelper> s_instance;
};
