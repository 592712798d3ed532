#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace ParceloraTest {

// Another program holding a SQLite file locked, as a database browser, a
// backup or a script does: a sqlite3 process inside an open transaction,
// until the object goes.
class SqliteLock
{
public:
    enum Kind
    {
        // BEGIN EXCLUSIVE: no other writer, and no reader of a file without
        // a write-ahead log.
        Write,
        // BEGIN and a read: no writer of a file without a write-ahead log.
        Read,
    };

    SqliteLock(const std::string& file, Kind kind);

    // Whether the transaction holds its lock (false when sqlite3 failed).
    bool isHeld() const { return m_held; }
    std::string errorText() const { return m_process->stderrText(); }

private:
    std::unique_ptr<ChildProcess> m_process;
    bool m_held = false;
};

const char* lockKindName(SqliteLock::Kind kind);

} // namespace ParceloraTest
