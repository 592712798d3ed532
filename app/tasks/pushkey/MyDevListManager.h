#pragma once

#include "DevInfoMyList.h"

#include <QObject>
#include <QString>

#include <memory>

// The devices of the logged-in account, so that views can tell the user's
// own devices from strangers'. Empty while logged out.
class MyDevListManager : public QObject
{
    Q_OBJECT

public:
    static MyDevListManager* instance();
    static void deleteInstance();

    void setList(const DevInfoMyList& list);
    void clear();
    bool contains(const QString& devId) const;

private:
    MyDevListManager() = default;

    DevInfoMyList m_list;

    static std::unique_ptr<MyDevListManager> s_instance;
};
