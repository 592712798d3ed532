#pragma once

#include "HistoryInfo.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HistoryWriter;
class QObject;
class TransInfoGroup;

// Turns the record of a finished transfer into a history entry and stores
// it. Called once per transfer by the send and receive flows, on the GUI
// thread.
class HistoryWriteHelper
{
public:
    static HistoryWriteHelper* instance();
    // Waits until every entry handed to writeLater is stored.
    static void deleteInstance();
    virtual ~HistoryWriteHelper();

    // The new entry's ID, or -1 when it could not be stored.
    int write(const TransInfoGroup& record);
    // The same, stored on a thread of its own: the entry of a large transfer
    // takes long enough to hold up the window. written(id) follows from the
    // event loop once it is stored, while receiver lives.
    void writeLater(const TransInfoGroup& record, QObject* receiver,
                    std::function<void(int id)> written);
    // A change of the window's that met the file locked, stored on the same
    // thread, after the entries and changes handed over before it. stored(id)
    // follows as written above; without a receiver, whatever lives.
    void writeStatementLater(const QString& filePath, const QString& sql,
                             const QVariantList& values, QObject* receiver,
                             std::function<void(int id)> stored);
    // Whether such a change is not yet written or given up.
    bool hasPendingStatements() const;
    // done() follows once every such change handed over so far is written or
    // given up, from the event loop while receiver lives; at once when none
    // waits.
    void afterPendingStatements(QObject* receiver, std::function<void()> done);
    // Entries handed to writeLater whose outcome is not yet told.
    bool hasPendingWrites() const;
    // Stores every pending entry and tells its outcome before returning.
    void finishPendingWrites();
    // From now on the entries handed to writeLater, those still pending and
    // those to come, wait for a database another program holds locked no
    // longer than the history's lock wait from this moment: the program is
    // closing, and its close has one limit.
    void limitPendingWrites();
    HistoryInfo makeHistoryInfo(const TransInfoGroup& record);
    // RESULT of an entry: 0 success, 1 failed, 2 canceled, 3 canceled by the
    // user; a status that is no final code counts as success.
    int resultCode(int status, bool userCanceled) const;
    // The configured receive folder for a receive started from a key; empty
    // for every other request, link-sharing downloads included.
    QString recvPathOf(const TransInfoGroup& record) const;

private:
    HistoryWriteHelper();

    HistoryWriter& writer();

    std::unique_ptr<HistoryWriter> m_writer;
    std::optional<std::chrono::steady_clock::time_point> m_writeLimit;

    static std::unique_ptr<HistoryWriteHelper> s_instance;
};
