#pragma once

#include <memory>

class QSqlQuery;

// Debugging aid: writes the known-device table to the debug log.
class PeerDevDumper
{
public:
    static PeerDevDumper* instance();
    static void deleteInstance();

    void dumpAll();
    void dump(const QSqlQuery& query);

private:
    PeerDevDumper() = default;

    static std::unique_ptr<PeerDevDumper> s_instance;
};
