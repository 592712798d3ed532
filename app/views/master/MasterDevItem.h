#pragma once

#include "CustomItem.h"
#include "MasterMenu.h"
#include "PeerDevInfo.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

class CustomClippedPixmap;
class CustomLabel;
class CustomLoadingLabel;
class DevInfoQuery;
class LockedReadRetry;
class DeviceSummary;
class QGridLayout;
class QLabel;

// One device in the device list: its picture with a small kind mark, the
// profile name over the device name (or the last comment it sent), the time
// of the last activity, an unread badge or an exclamation mark for
// resumable transfers, and a thin strip while a transfer with it runs.
// An entry keeps what it shows as plain values and makes the widgets that
// show it only once it comes into view: a list of thousands of devices then
// holds thousands of bare rows and a screenful of real ones.
class MasterDevItem : public CustomItem
{
    Q_OBJECT

public:
    enum Kind
    {
        Recent = 0,
        Nearby = 1,
        ShareLink = 2,
        Own = 3,
    };

    // Every entry's height.
    static constexpr int Height = 71;

    // parent: the list that will hold the entry. Reads the device's facts.
    MasterDevItem(const QString& devId, bool own, QWidget* parent);
    // From facts read already: the entry itself reads no database.
    MasterDevItem(const DeviceSummary& summary, bool own, QWidget* parent);
    ~MasterDevItem() override;

    QString devId() const { return m_devId; }
    bool isOwn() const { return m_own; }
    // Own for an entry made as the account's, else the device's stored type
    // as last read.
    int kind() const { return m_kind; }
    bool hasPushId() const { return m_hasPushId; }
    // An entry that replaces another of the same device (a move) keeps what
    // the last device query said.
    void setHasPushId(bool hasPushId) { m_hasPushId = hasPushId; }
    QString profileName() const { return m_profileName; }
    QString deviceName() const { return m_deviceName; }
    QString osType() const { return m_osType; }
    QDateTime activity() const { return m_activity; }

    bool isSelectedMark() const { return m_selected; }
    void setSelectedMark(bool selected);

    // Takes over what a device query reported of the device.
    void applyQueryInfo(const DevInfoQuery& info);
    // Re-reads the marks, the time, the comment and whether the entry is
    // stale.
    void refresh();
    // The same from facts read already.
    void refresh(const DeviceSummary& summary);
    // The entry shows the device anew from facts read already, as a new entry
    // of it would; what a device query added is forgotten until the next.
    void reuse(const DeviceSummary& summary);

    // Makes the widgets that show the entry, when it has none yet.
    void ensureContent();
    bool hasContent() const { return m_grid != nullptr; }

    // What the entry shows, for whoever checks it.
    bool isBadgeShown() const { return m_badgeShown; }
    QString badgeText() const { return m_badgeText; }
    bool isExclamationShown() const { return m_exclamationShown; }
    bool isProgressShown() const { return m_progressShown; }
    bool isCommentShown() const { return m_commentShown; }
    QString commentText() const { return m_commentText; }
    QString timeText() const { return m_timeText; }
    QString kindIconPath() const { return m_kindIconPath; }
    MasterMenu* menu() const { return m_menu; }

    // The kind mark's picture for an entry of that kind, empty for none.
    static QString kindIconFor(bool own, int type);

public slots:
    // The list's refresh tick.
    void stateUpdate();
    // A device's state changed; the list passes it on to the device's entries.
    void recvStateUpdated(const QString& devId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the names, the kind, the picture's source and the activity.
    void takeRecord(const DeviceSummary& summary);
    // Takes all of the summary and shows it; a summary that another
    // program's lock kept from being read leaves the entry as it is, to be
    // read again later.
    void take(const DeviceSummary& summary);
    void buildUi();
    // The widgets show the values; no effect before they exist.
    void showState();
    void showKindIcon();
    void showPicture();
    void refreshMarks(bool roomVisible, const DeviceSummary& summary);
    void refreshComment(bool roomVisible, const DeviceSummary& summary);
    void showBadge();
    void fitComment();
    void showProgress();
    // Stale share-link receivers leave the list; true when this one did.
    bool dropIfStale(const DeviceSummary& summary);

    QString m_devId;
    bool m_own;
    LockedReadRetry* m_reread;
    int m_kind = Recent;
    QString m_osType;
    QString m_profileName;
    QString m_deviceName;
    // The row the picture comes from, to skip decoding it again.
    PeerDevInfo m_pictureSource;
    bool m_hasPushId = false;
    bool m_selected = false;
    QDateTime m_activity;
    QString m_kindIconPath;
    QPointer<MasterMenu> m_menu;

    // What the entry shows.
    bool m_badgeShown = false;
    int m_unreadCount = 0;
    QString m_badgeText;
    bool m_exclamationShown = false;
    bool m_commentShown = false;
    QString m_commentText;
    QString m_timeText;
    bool m_progressShown = false;
    bool m_contentQueued = false;

    // The widgets, once the entry came into view.
    CustomClippedPixmap* m_picture = nullptr;
    QLabel* m_kindIcon = nullptr;
    CustomLabel* m_profileLabel = nullptr;
    CustomLabel* m_devNameLabel = nullptr;
    CustomLabel* m_commentLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_exclamation = nullptr;
    QLabel* m_badge = nullptr;
    CustomLoadingLabel* m_progress = nullptr;
    QGridLayout* m_grid = nullptr;
};
