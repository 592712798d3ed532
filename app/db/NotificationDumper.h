#pragma once

#include <memory>

class QSqlQuery;

// Debugging aid: writes the notification table to the debug log.
class NotificationDumper
{
public:
    static NotificationDumper* instance();
    static void deleteInstance();

    void dumpAll();
    void dump(const QSqlQuery& query);

private:
    NotificationDumper() = default;

    static std::unique_ptr<NotificationDumper> s_instance;
};
