/*
 * Shows one device's entry in the master list: its picture with a kind mark, its profile and
 * device names or its last comment, the time of its latest activity, and an unread badge, an
 * exclamation for resumable transfers or a progress strip. takeRecord and refresh compute the
 * state from a DeviceSummary into plain fields. The widgets are built and filled only when
 * ensureContent runs, either called directly or queued by the first paint, so a long list holds
 * cheap entries until they are seen. A summary that could not be read completely is read again
 * later through LockedReadRetry, and a share link listed longer than its time hides itself from
 * the list.
 */
#include "MasterDevItem.h"

#include "AppDelays.h"
#include "CustomClippedPixmap.h"
#include "CustomFont.h"
#include "CustomLabel.h"
#include "CustomLoadingLabel.h"
#include "DevInfoQuery.h"
#include "DeviceIconProvider.h"
#include "DeviceSummary.h"
#include "DeviceSummaryDao.h"
#include "MasterMenu.h"
#include "MasterWidget.h"
#include "PeerDevDao.h"
#include "RoomsPanelState.h"
#include "TextColour.h"
#include "TimeFormatProvider.h"

#include "LockedReadRetry.h"
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTimeZone>

#include <QTimer>

namespace {

constexpr int PictureSize = 50;
// What the comment label leaves of the entry's width to the picture, the
// margins and the time column.
constexpr int CommentAllowance = 133;
// The comment label's fixed height; fitComment gives it this height with whatever width is left
// over.
constexpr int CommentHeight = 13;
// Counts up to 9 use the narrow badge picture; 10 and more use the wider one.
constexpr int SmallBadgeLimit = 9;
// Counts above 99 show as "+99".
constexpr int BadgeCap = 99;

// The ground of a selected entry while the list has the focus; the next colour is used without it.
const QColor SelectedFocused(210, 238, 250);
const QColor SelectedUnfocused(236, 236, 236);
const QColor BottomLine(231, 231, 231);
const QColor Grey(0x92, 0x92, 0x92);

// The local zone and date, looked up at most once a second: a list refreshes
// thousands of entries at once, and each conversion through the C library
// reads the zone's file again, where the zone object keeps its rules.
struct LocalClock
{
    qint64 checkedAt = 0;
    QDate today;
    QTimeZone zone;
};

const LocalClock& localClock()
{
    static LocalClock clock;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The values are read again on first use, after a second or more, or when the clock went back.
    // For example, with checkedAt = 4200, a call at now = 5000 uses the kept values and one at
    // 5200 reads them again.
    if (!clock.today.isValid() || now < clock.checkedAt || now - clock.checkedAt >= 1000) {
        clock.zone = QTimeZone::systemTimeZone();
        clock.today = QDate::currentDate();
        clock.checkedAt = now;
    }
    return clock;
}

} // namespace

// Reads the device's summary now and builds the entry from it.
MasterDevItem::MasterDevItem(const QString& devId, bool own, QWidget* parent)
    : MasterDevItem(DeviceSummaryDao::instance()->summary(devId, QDateTime::currentDateTime()), own,
                    parent)
{
}

MasterDevItem::MasterDevItem(const DeviceSummary& summary, bool own, QWidget* parent)
    : CustomItem(parent), m_devId(summary.devId()), m_own(own),
      m_reread(new LockedReadRetry(
          [this] {
              // The retry reads the summary again and takes it, as a first incomplete one would
              // have been taken.
              take(DeviceSummaryDao::instance()->summary(m_devId, QDateTime::currentDateTime()));
          },
          this))
{
    setObjectName(m_devId);
    // Height is fixed, so the list can place the entry before its content exists.
    setFixedHeight(Height);
    // Without the database, what is known: the device's id alone.
    takeRecord(summary);
    // No widgets exist yet, so refresh only computes the fields; showState returns early until
    // ensureContent builds the widgets.
    refresh(summary);
}

MasterDevItem::~MasterDevItem()
{
    // The menu the last right click made, if any.
    delete m_menu;
}

QString MasterDevItem::kindIconFor(bool own, int type)
{
    // Own comes first: the own device gets ic_my whatever its type. A type other than Own,
    // ShareLink or Nearby gets an empty path and no mark.
    if (own || type == Own)
        return QStringLiteral(":/resource/master/ic_my.png");
    if (type == ShareLink)
        return QStringLiteral(":/resource/master/ic_link.png");
    if (type == Nearby)
        return QStringLiteral(":/resource/master/ic_local.png");
    return QString();
}

void MasterDevItem::takeRecord(const DeviceSummary& summary)
{
    const PeerDevInfo record = summary.record();
    m_osType = record.osType();
    m_profileName = record.profile();
    m_deviceName = record.devName();
    m_pictureSource = record;
    // The own device's kind is Own whatever type its summary gives.
    m_kind = m_own ? static_cast<int>(Own) : summary.type();
    m_kindIconPath = kindIconFor(m_own, m_kind);
    // Kept so recvStateUpdated can tell whether the entry's place in the order changed.
    m_activity = RoomsPanelState::current()->latestActivity(summary);
}

void MasterDevItem::reuse(const DeviceSummary& summary)
{
    // The push-id flag, set only by applyQueryInfo, is cleared before the new summary is taken.
    m_hasPushId = false;
    take(summary);
}

void MasterDevItem::take(const DeviceSummary& summary)
{
    // An incomplete summary changes nothing now; the retry takes a fresh one later.
    if (!summary.isComplete()) {
        m_reread->runLater();
        return;
    }
    // The old mark and picture source are kept for comparison, so those widgets are redrawn only
    // when they changed. Without widgets nothing is redrawn.
    const QString kindIconPath = m_kindIconPath;
    const PeerDevInfo pictureSource = m_pictureSource;
    takeRecord(summary);
    if (m_grid) {
        if (m_kindIconPath != kindIconPath)
            showKindIcon();
        if (m_pictureSource.osType() != pictureSource.osType() ||
            m_pictureSource.thumb() != pictureSource.thumb())
            showPicture();
    }
    refresh(summary);
}

void MasterDevItem::ensureContent()
{
    // Once the grid exists the content is there, so later calls do nothing.
    if (m_grid)
        return;
    buildUi();
    showKindIcon();
    showPicture();
    showState();
    // Children added to a shown entry would appear only once control returns
    // to the event loop; shown and placed at once, the first paint of the
    // entry is complete.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Children hidden on purpose (comment, exclamation, badge) keep their hidden state.
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
    // Lays the children out now rather than on a later event.
    m_grid->activate();
}

void MasterDevItem::buildUi()
{
    m_picture = new CustomClippedPixmap(this);
    m_picture->setFixedSize(PictureSize, PictureSize);
    m_kindIcon = new QLabel(this);
    auto* pictureGrid = new QGridLayout;
    pictureGrid->setContentsMargins(0, 0, 10, 0);
    pictureGrid->setSpacing(0);
    pictureGrid->addWidget(m_picture, 0, 0);
    // The kind mark shares the picture's cell, at its bottom-right corner.
    pictureGrid->addWidget(m_kindIcon, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // Names and comments come from other devices: plain text only.
    m_profileLabel = new CustomLabel(this);
    m_profileLabel->setTextFormat(Qt::PlainText);
    setTextColour(m_profileLabel, QColor(0, 0, 0));
    m_profileLabel->setFont(CustomFont(11).font());
    m_profileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_devNameLabel = new CustomLabel(this);
    m_commentLabel = new CustomLabel(this);
    for (CustomLabel* label : {m_devNameLabel, m_commentLabel}) {
        label->setTextFormat(Qt::PlainText);
        setTextColour(label, Grey);
        label->setFont(CustomFont(9).font());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The device name and the comment share one cell; showState shows one of them.
    m_commentLabel->hide();
    auto* namesGrid = new QGridLayout;
    namesGrid->setContentsMargins(6, 0, 0, 0);
    namesGrid->setSpacing(5);
    namesGrid->addWidget(m_profileLabel, 0, 0, Qt::AlignBottom);
    namesGrid->addWidget(m_devNameLabel, 1, 0, Qt::AlignTop);
    namesGrid->addWidget(m_commentLabel, 1, 0, Qt::AlignTop);

    m_timeLabel = new QLabel(this);
    setTextColour(m_timeLabel, Grey);
    m_timeLabel->setFont(CustomFont(8).font());
    m_exclamation = new QLabel(this);
    const QPixmap exclamation(QStringLiteral(":/resource/room/exclamation.png"));
    m_exclamation->setPixmap(exclamation);
    m_exclamation->setFixedSize(exclamation.size());
    m_exclamation->hide();
    m_badge = new QLabel(this);
    // The badge label takes the size of the widest badge picture, and the smaller count pictures
    // sit right-aligned in it.
    m_badge->setFixedSize(QPixmap(QStringLiteral(":/resource/room/noticount_36.png")).size());
    m_badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_badge->hide();
    auto* stateGrid = new QGridLayout;
    stateGrid->setContentsMargins(0, 10, 0, 0);
    stateGrid->setSpacing(0);
    stateGrid->addWidget(m_timeLabel, 0, 0, Qt::AlignRight | Qt::AlignTop);
    stateGrid->addWidget(m_exclamation, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The exclamation and the badge share one cell; showBadge shows at most one of them.
    stateGrid->addWidget(m_badge, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    stateGrid->setRowStretch(1, 1);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(15, 0, 15, 0);
    content->setSpacing(0);
    content->addLayout(pictureGrid, 0);
    content->addLayout(namesGrid, 1);
    content->addLayout(stateGrid, 0);

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_grid->addLayout(content, 1, 0);
    // Row 1 holds the content; row 2 is left for the progress strip that showProgress adds at the
    // bottom.
    m_grid->setRowStretch(1, 1);
}

void MasterDevItem::showKindIcon()
{
    if (!m_grid)
        return;
    // No mark: the label is emptied and the fixed size from an earlier mark is undone.
    if (m_kindIconPath.isEmpty()) {
        m_kindIcon->clear();
        m_kindIcon->setMinimumSize(0, 0);
        m_kindIcon->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    // By path through the pixmap cache: entries of a kind share the picture.
    const QPixmap mark(m_kindIconPath);
    m_kindIcon->setPixmap(mark);
    m_kindIcon->setFixedSize(mark.size());
}

void MasterDevItem::showPicture()
{
    if (m_grid)
        m_picture->setPixmap(DeviceIconProvider::instance()->deviceIcon(m_pictureSource));
}

void MasterDevItem::showState()
{
    if (!m_grid)
        return;
    // Texts are set only on a change, so a refresh that changes nothing leaves the labels as they
    // are.
    if (m_profileLabel->fullText() != m_profileName)
        m_profileLabel->setFullText(m_profileName);
    if (m_devNameLabel->fullText() != m_deviceName)
        m_devNameLabel->setFullText(m_deviceName);
    m_timeLabel->setText(m_timeText);
    showBadge();
    showProgress();
    if (m_commentLabel->fullText() != m_commentText)
        m_commentLabel->setFullText(m_commentText);
    // While there is a comment it takes the device name's place, and its width follows the
    // entry's.
    if (m_commentShown) {
        m_devNameLabel->hide();
        m_commentLabel->show();
        fitComment();
    } else {
        m_commentLabel->hide();
        m_devNameLabel->show();
    }
}

void MasterDevItem::setSelectedMark(bool selected)
{
    // Repaints only when the mark actually changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void MasterDevItem::applyQueryInfo(const DevInfoQuery& info)
{
    m_profileName = info.profileName();
    m_osType = info.osType();
    m_deviceName = info.devName();
    // The picture comes from the table, which the query's answer updated.
    m_pictureSource = PeerDevDao::instance()->device(m_devId);
    m_hasPushId = info.hasPushId();
    showPicture();
    showState();
}

void MasterDevItem::stateUpdate()
{
    refresh();
}

void MasterDevItem::recvStateUpdated(const QString& devId)
{
    // Updates for other devices are ignored.
    if (devId != m_devId)
        return;
    refresh();
    // The entry may have left the list while refreshing.
    if (!listItem())
        return;
    const QDateTime activity = RoomsPanelState::current()->lastActivityTime(m_devId);
    // A changed activity time moves the entry in the list; an equal one leaves the order as it is.
    if (activity != m_activity) {
        m_activity = activity;
        // Reordering removes this entry; the list deletes its widget later.
        if (MasterWidget::exists())
            MasterWidget::instance()->reorderDevice(m_devId);
    }
}

void MasterDevItem::refresh()
{
    refresh(DeviceSummaryDao::instance()->summary(m_devId, QDateTime::currentDateTime()));
}

void MasterDevItem::refresh(const DeviceSummary& summary)
{
    // What was shown stays until the database can be read again.
    if (!summary.isComplete()) {
        m_reread->runLater();
        return;
    }
    RoomsPanelState* rooms = RoomsPanelState::current();
    const bool roomVisible = rooms->isRoomVisible(m_devId);
    refreshMarks(roomVisible, summary);

    const QDateTime activity = rooms->latestActivity(summary);
    // A time at second 0 of the epoch keeps the time text shown before.
    if (activity.toSecsSinceEpoch() != 0) {
        const LocalClock& clock = localClock();
        // toLocalTime serves when the system zone is not valid.
        const QDateTime local =
            clock.zone.isValid() ? activity.toTimeZone(clock.zone) : activity.toLocalTime();
        TimeFormatProvider* format = TimeFormatProvider::instance();
        // Today's activity shows its time, an older one its month and day. For example, with today
        // the 5th, 09:30 on the 5th shows as a time and any hour on the 4th shows as a date.
        m_timeText = local.date() == clock.today ? format->timeText(local.time())
                                                 : format->monthDayText(local.date());
    }

    m_progressShown = rooms->isDeviceTransferring(m_devId);
    refreshComment(roomVisible, summary);
    showState();
    // Runs last, so an entry that leaves the list has its fields up to date first.
    dropIfStale(summary);
}

void MasterDevItem::refreshMarks(bool roomVisible, const DeviceSummary& summary)
{
    const int unread = summary.unreadCount();
    const int resumable = summary.resumableCount();
    // The unread badge shows only while the device's room is not on screen.
    bool showBadge = !roomVisible && unread > 0;
    if (showBadge && resumable > 0) {
        // Both kinds wait: the older one is what the user missed first, so
        // the exclamation wins when the resumable transfer came later than
        // the newest notification.
        const QDateTime entry = summary.latestResumableTime();
        const QDateTime notice = summary.latestNotificationTime();
        // For example, with the newest notification at 10:00 and the resumable entry at 10:05,
        // notice < entry, so the exclamation shows instead of the count. If either time is
        // invalid, the badge stays.
        if (entry.isValid() && notice.isValid() && notice < entry)
            showBadge = false;
    }
    m_badgeShown = showBadge;
    if (showBadge) {
        m_unreadCount = unread;
        // For example, 7 shows "7" and 120 shows "+99".
        m_badgeText = unread > BadgeCap ? QStringLiteral("+99") : QString::number(unread);
        m_exclamationShown = false;
    } else {
        m_badgeText.clear();
        // Without a badge, the exclamation shows whenever a resumable transfer waits, whether or
        // not the room is visible.
        m_exclamationShown = resumable > 0;
    }
}

void MasterDevItem::refreshComment(bool roomVisible, const DeviceSummary& summary)
{
    QString comment = summary.lastComment();
    if (roomVisible && !comment.isEmpty()) {
        // The room on screen shows the comment: the entry forgets it.
        PeerDevDao::instance()->setLastComment(m_devId, QString());
        comment.clear();
    }
    m_commentShown = !comment.isEmpty();
    // With no comment, m_commentText keeps its old value; showState still puts it on the label,
    // but the label stays hidden.
    if (!m_commentShown)
        return;
    // Line breaks become spaces, so the comment fits one elided line. "\r\n" is replaced first, so
    // no lone "\r" is left behind.
    comment.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    comment.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_commentText = comment;
}

void MasterDevItem::fitComment()
{
    // The width left after the allowance, never negative: a 400 px entry gives a 267 px comment,
    // and one narrower than 133 px gives 0.
    m_commentLabel->setFixedSize(qMax(0, width() - CommentAllowance), CommentHeight);
    m_commentLabel->updateElidedText();
}

bool MasterDevItem::dropIfStale(const DeviceSummary& summary)
{
    // Own devices and entries that are not in a list are never dropped.
    if (m_own || !listItem())
        return false;
    m_kind = summary.type();
    // Only share links age out; m_kind is overwritten with the summary's type just before this
    // test.
    if (m_kind != ShareLink)
        return false;
    const QDateTime created = summary.createTime();
    // A share link stays listed for kShareLinkListedSecs after its creation. Past that it is
    // hidden in the table and removed from the list.
    if (created.secsTo(QDateTime::currentDateTime()) <= PeerDevDao::kShareLinkListedSecs)
        return false;
    PeerDevDao::instance()->setHidden(m_devId, true);
    if (MasterWidget::exists())
        MasterWidget::instance()->removeDevice(m_devId);
    else
        requestRemove();
    return true;
}

void MasterDevItem::showBadge()
{
    if (!m_badgeShown) {
        m_badge->hide();
        m_exclamation->setVisible(m_exclamationShown);
        return;
    }
    // Entries with the same count share one painted badge.
    const QString key = QStringLiteral("MasterDevItem:badge:") + m_badgeText;
    QPixmap badge;
    if (!QPixmapCache::find(key, &badge)) {
        // For example, count 5 uses noticount_20 and count 42 uses noticount_28; every "+99" count
        // is above 9 and uses noticount_28 too.
        badge = QPixmap(m_unreadCount <= SmallBadgeLimit
                            ? QStringLiteral(":resource/room/noticount_20.png")
                            : QStringLiteral(":resource/room/noticount_28.png"));
        QPainter painter(&badge);
        painter.setPen(Qt::white);
        painter.setFont(CustomFont(QFont(), 11).font());
        painter.drawText(badge.rect(), Qt::AlignCenter, m_badgeText);
        painter.end();
        // The cache may evict the pixmap; the next miss paints it again.
        QPixmapCache::insert(key, badge);
    }
    m_badge->setPixmap(badge);
    m_badge->show();
    m_exclamation->hide();
}

void MasterDevItem::showProgress()
{
    // The strip is an animation: entries make it only when a transfer with
    // their device runs, so a long list does not play a hidden one each.
    if (!m_progressShown) {
        if (m_progress)
            m_progress->hide();
        return;
    }
    if (!m_progress) {
        // Built only on first need and kept, hidden, once the transfer ends. It sits in grid row
        // 2, along the entry's bottom.
        m_progress =
            new CustomLoadingLabel(QStringLiteral(":/resource/room/progress_bar.gif"), this);
        m_progress->setScaledContents(true);
        m_progress->setFixedHeight(3);
        m_grid->addWidget(m_progress, 2, 0, Qt::AlignBottom);
    }
    m_progress->show();
}

void MasterDevItem::paintEvent(QPaintEvent* event)
{
    // m_contentQueued keeps repeated paints from queueing more than one build.
    if (!m_grid && !m_contentQueued) {
        // The list makes the content of entries coming into view; one that
        // is painted without it gets it right after.
        m_contentQueued = true;
        // The zero-delay timer is tied to this, so it does not fire after the entry is deleted.
        QTimer::singleShot(0, this, [this] {
            m_contentQueued = false;
            ensureContent();
        });
    }
    QPainter painter(this);
    QColor ground = Qt::white;
    if (m_selected) {
        // The selected ground is the lighter grey while the list has no focus.
        const bool focused = MasterWidget::exists() && MasterWidget::instance()->hasListFocus();
        ground = focused ? SelectedFocused : SelectedUnfocused;
    }
    painter.fillRect(rect(), ground);
    painter.setPen(BottomLine);
    painter.drawLine(0, height() - 1, width(), height() - 1);
    CustomItem::paintEvent(event);
}

void MasterDevItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A right click replaces any earlier menu with a new one at the cursor and then also selects
    // the entry. A left click only selects, and other buttons do nothing.
    if (event->button() == Qt::RightButton) {
        delete m_menu;
        m_menu = new MasterMenu(m_devId, m_own, event->globalPos(), this);
        m_menu->popup();
    } else if (event->button() != Qt::LeftButton) {
        return;
    }
    if (MasterWidget::exists())
        MasterWidget::instance()->selectDevice(m_devId);
}

void MasterDevItem::resizeEvent(QResizeEvent* event)
{
    CustomItem::resizeEvent(event);
    // The comment is refitted only while it is not hidden; otherwise showState fits it when it
    // appears.
    if (m_commentLabel && !m_commentLabel->isHidden())
        fitComment();
}
