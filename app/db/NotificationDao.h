#pragma once

#include "DeviceSummary.h"
#include "NotificationInfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QObject;

// Every statement on NOTIFICATION: keys other devices pushed to this one.
// Stateless; GUI thread only.
class NotificationDao
{
public:
    static NotificationDao* instance();
    static void deleteInstance();

    int count();
    bool existsAtTime(const QString& peerDev, quint32 time);
    // The new row's ID, or -1. The stored arrival time is the first free
    // second at or after the record's time for its peer.
    int insertNotification(const NotificationInfo& info);
    int addNotification(const NotificationInfo& info);
    // The same; one that met the file locked is stored later, stored(id)
    // following from the event loop while receiver lives, and -1 is given
    // with wasDeferred().
    int insertNotification(const NotificationInfo& info, QObject* receiver,
                           std::function<void(int id)> stored);
    int addNotification(const NotificationInfo& info, QObject* receiver,
                        std::function<void(int id)> stored);
    // Whether the last change was handed over to be stored later.
    bool wasDeferred() const;
    void removeById(int id);
    void removeByPeer(const QString& peerDev);
    void removeExpired();
    void removeAll();
    bool updateNotification(int id, const QString& comment, const QDateTime& expiresTime,
                            const QDateTime& time);
    // Unexpired notifications of the peer that arrived at or after the second
    // its room was last shown.
    int unreadCount(const QString& peerDev, const QDateTime& now);
    // unreadCount and the time of latestOfPeer for every peer at once, into
    // the summaries of the peers the map holds.
    void addPeerFacts(QHash<QString, DeviceSummary>& summaries, const QDateTime& now);

    NotificationInfo byPeerAndExpiresTime(const QString& peerDev, const QDateTime& expiresTime);
    NotificationInfo latestOfPeer(const QString& peerDev);
    NotificationInfo firstUnexpiredOfPeer(const QString& peerDev, const QDateTime& now);
    NotificationInfo byKeyAndPeer(const QString& key, const QString& peerDev, const QDateTime& now);
    NotificationInfo byId(int id);
    // Newest first, TIME strictly before the cursor.
    QList<NotificationInfo> page(const QString& peerDev, const QDateTime& before, int limit);
    // Oldest first, since <= TIME < before.
    QList<NotificationInfo> range(const QString& peerDev, const QDateTime& before,
                                  const QDateTime& since);

    // The same after a cursor of time and ID: rows earlier than before, or of
    // that second with an ID below beforeId; one second's rows by ID.
    QList<NotificationInfo> page(const QString& peerDev, const QDateTime& before, int beforeId,
                                 int limit);
    QList<NotificationInfo> range(const QString& peerDev, const QDateTime& before, int beforeId,
                                  const QDateTime& since);

    NotificationInfo readNotification(const QString& sql, const QVariantList& values);
    QList<NotificationInfo> notificationList(const QString& sql, const QVariantList& values);

private:
    NotificationDao() = default;

    static std::unique_ptr<NotificationDao> s_instance;
};
