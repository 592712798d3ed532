/*
 * Holds the account's device list in a singleton created on first use. setList replaces the list
 * whole, clear empties it, and contains scans it by device id.
 */
#include "MyDevListManager.h"

std::unique_ptr<MyDevListManager> MyDevListManager::s_instance;

MyDevListManager* MyDevListManager::instance()
{
    if (!s_instance)
        s_instance.reset(new MyDevListManager);
    return s_instance.get();
}

void MyDevListManager::deleteInstance()
{
    s_instance.reset();
}

void MyDevListManager::setList(const DevInfoMyList& list)
{
    m_list = list;
}

void MyDevListManager::clear()
{
    m_list.clear();
}

bool MyDevListManager::contains(const QString& devId) const
{
    // An empty id would match an entry the service sent without one.
    if (devId.isEmpty())
        return false;
    // A linear scan: the first match answers, so duplicate entries change nothing.
    for (int i = 0; i < m_list.count(); ++i) {
        if (m_list.at(i).devId() == devId)
            return true;
    }
    return false;
}
