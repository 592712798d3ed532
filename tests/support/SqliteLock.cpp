#include "SqliteLock.h"

namespace ParceloraTest {

SqliteLock::SqliteLock(const std::string& file, Kind kind)
    : m_process(std::make_unique<ChildProcess>("sqlite3", std::vector<std::string>{file}))
{
    // The transaction waits for a lock the program holds at the moment, as a
    // user's tool would.
    m_process->writeStdin(kind == Write ? ".timeout 60000\nBEGIN EXCLUSIVE;\nSELECT 'locked';\n"
                                        : ".timeout 60000\nBEGIN;\nSELECT count(*) FROM "
                                          "sqlite_master;\nSELECT 'locked';\n");
    m_held = m_process->waitForLine([](const std::string& line) { return line == "locked"; })
                 .has_value();
}

const char* lockKindName(SqliteLock::Kind kind)
{
    return kind == SqliteLock::Write ? "write" : "read";
}

} // namespace ParceloraTest
