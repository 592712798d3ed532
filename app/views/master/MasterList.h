#pragma once

#include "CustomList.h"
#include "DevInfoMyList.h"
#include "DeviceSummary.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

class MasterDevItem;

// The device list: the home card in row 0, then the account's own devices,
// the recent devices, the receivers of share links and the nearby devices,
// each section in its own order. Selection is drawn by the entries; the
// list's own selection stays off.
class MasterList : public CustomList
{
    Q_OBJECT

public:
    explicit MasterList(QWidget* parent);
    ~MasterList() override;

    // The device entry of the row, or null (the home card, no such row).
    MasterDevItem* deviceItem(int row) const;
    MasterDevItem* findDevice(const QString& devId) const;
    int rowOf(const QString& devId) const;
    QList<MasterDevItem*> deviceItems() const;
    QStringList deviceIds() const;

    // Replaces every device entry: the own devices in the given order, then
    // the recent ids of ordinary devices and of share-link receivers, each
    // group by last activity. The selection survives.
    void rebuild(const QStringList& recentIds, const DevInfoMyList& ownDevices);
    // One device into its section at its place.
    void addDevice(const QString& devId, bool own);
    // The device taken out and added again, after its activity changed.
    void reinsert(const QString& devId);
    // Entries for the ids that have none, at the end, in the given order.
    void appendMissing(const QStringList& ids);
    // False when the device had no entry.
    bool removeDevice(const QString& devId);

    // Marks exactly the entries of the device selected, without scrolling.
    void selectDevice(const QString& devId);
    QString selectedDevice() const;
    // The row of the first selected entry, 0 when none.
    int selectedRow() const;
    // Selects the device entry at or near the row; its id, or empty.
    QString moveToRow(int row, bool upwards);

    QString moveUp();
    QString moveDown();
    QString moveHome();
    QString moveEnd();
    QString movePageUp();
    QString movePageDown();

private slots:
    // Every entry re-reads its marks and time once a tick.
    void refreshEntries();
    void passStateUpdate(const QString& devId);

protected:
    // Entries make their widgets when they come into view.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_refreshTimer;
    // While a rebuild fills the hidden list: its rows will need the scroll
    // bar, which comes up only once the list shows again.
    bool m_barExpected = false;

    struct Placement
    {
        QString devId;
        bool own;
    };

    static QHash<QString, DeviceSummary> readSummaries(const QStringList& ids);
    void fillVisibleEntries();
    MasterDevItem* makeItem(const DeviceSummary& summary, bool own);
    // False when the entry left the list again at once.
    bool insertAt(MasterDevItem* item, int row, const DeviceSummary& summary);
    // The device entries become the wanted ones in that order.
    void place(const QList<Placement>& wanted, const QHash<QString, DeviceSummary>& summaries);
    void fitRows();
    int rowWidth() const;
    // The first row of a kind's section, or the row count.
    int sectionStart(int kind) const;
    // Recent ids of one stored type, by last activity, newest first; equal
    // activities keep their given order.
    static QStringList sortedByActivity(const QStringList& ids,
                                        const QHash<QString, QDateTime>& activity);
};
