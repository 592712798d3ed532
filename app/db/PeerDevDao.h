#pragma once

#include "DeviceSummary.h"
#include "PeerDevInfo.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

// Every statement on the known-device table. Device kinds (TYPE): 0 an
// ordinary device; 1 one the recent-device list leaves out (removed by the
// user, or only seen nearby); 2 one that received a share link of this
// user, listed for three days from CREATETIME. Stateless; GUI thread only.
class PeerDevDao
{
public:
    enum Type
    {
        Ordinary = 0,
        LeftOut = 1,
        ShareLinkReceiver = 2,
    };

    // Creating the object fills the table once from the history.
    static PeerDevDao* instance();
    static void deleteInstance();

    bool exists(const QString& devId);
    // The visible device; an invalid record when missing or hidden.
    PeerDevInfo device(const QString& devId);
    // device, type, createTime and lastComment of every device at once, into
    // the summaries of the devices the map holds.
    void addRows(QHash<QString, DeviceSummary>& summaries);
    QString lastComment(const QString& devId);
    bool setLastComment(const QString& devId, const QString& comment);
    bool setLastExposedTime(const QString& devId, const QDateTime& time);
    bool updateDevice(const PeerDevInfo& info);
    // The new row's id, or -1 (also when the device already has a row).
    int insertDevice(const PeerDevInfo& info, int type);
    void setHidden(const QString& devId, bool hidden);
    void removeDevice(const QString& devId);
    int type(const QString& devId);
    bool setType(const QString& devId, int type);
    bool isHidden(const QString& devId);
    QDateTime lastExposedTime(const QString& devId);
    QDateTime createTime(const QString& devId);
    bool setCreateTime(const QString& devId, const QDateTime& time);
    QString shareLinkKey(const QString& devId);
    bool setShareLinkKey(const QString& devId, const QString& key);

    // Makes sure the device has a visible row of that type; with onlyIfHidden
    // an existing visible row keeps its type.
    void ensureDevice(const QString& devId, int type, bool onlyIfHidden);
    // Hides a share-link receiver more than three days after CREATETIME.
    void hideIfExpired(const QString& devId);

    QStringList notificationPeers();
    QStringList historyPeers();
    // The device list's ids, most recent activity first.
    QStringList recentDevices();
    QStringList recentDevices(int limit);
    // The items of extra missing from list, in extra's order, then list.
    QStringList mergeDeviceLists(const QStringList& list, const QStringList& extra) const;
    void seedFromHistory();
    // Gives every device that has visible entries or notifications but no
    // row one: a row whose insert was lost (an earlier version dropped those
    // that met the file locked) would leave the device out of the list.
    void addMissingDevices();

    // A share-link receiver stays listed this long after CREATETIME.
    static constexpr qint64 kShareLinkListedSecs = 259200;

private:
    PeerDevDao() = default;

    QStringList recentDevices(const QString& limitClause, const QVariantList& limitValues);

    static std::unique_ptr<PeerDevDao> s_instance;
};
