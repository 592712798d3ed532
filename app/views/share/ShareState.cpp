/*
 * A 20-pixel button that stacks nine icons in one grid cell, one for each state and look, and
 * shows only the one at index state*3+look. The state is recomputed from the popover's running
 * uploads and HistoryDao's count of incomplete share links. That happens on a repeating timer, on
 * SlaveStateProvider updates that carry no device id, and once, queued, after construction. Mouse
 * events change the look and open the popover, except in the popover's own button, which keeps the
 * pressed look and hides the popover on release.
 */
#include "ShareState.h"

#include "AppDelays.h"
#include "CustomLoadingLabel.h"
#include "HistoryDao.h"
#include "ShareView.h"
#include "SlaveStateProvider.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int ButtonSize = 20;
constexpr int ProgressFrames = 9;
constexpr int ProgressFrameMs = 100;
const char* const LookNames[] = {"normal", "focus", "pressed"};

} // namespace

ShareState::ShareState(bool inPopover, QWidget* parent)
    : QWidget(parent), m_inPopover(inPopover), m_look(inPopover ? Pressed : Normal)
{
    setFixedSize(ButtonSize, ButtonSize);
    buildIcons();
    refreshIcons();
    connect(SlaveStateProvider::instance(), SIGNAL(stateUpdated(const QString&)), this,
            SLOT(recvStateUpdated(const QString&)));
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(stateUpdate()));
    m_timer.start(AppDelays::scaledMsecs(AppDelays::ShareStateRefresh));
    // Queued, so the first state check runs from the event loop after the constructor has
    // returned.
    QMetaObject::invokeMethod(this, "stateUpdate", Qt::QueuedConnection);
}

ShareState::~ShareState() = default;

void ShareState::buildIcons()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const QString folder = QStringLiteral(":resource/sharelink/");
    // Looping state-major and look-minor gives index state*3+look, so Unfinished (2) with Focus
    // (1) is icon 7.
    for (int state = Idle; state <= Unfinished; ++state) {
        for (int look = Normal; look <= Pressed; ++look) {
            const QString name = QLatin1String(LookNames[look]);
            QWidget* icon = nullptr;
            if (state == Uploading) {
                QStringList frames;
                for (int frame = 1; frame <= ProgressFrames; ++frame)
                    frames << folder + QStringLiteral("i_sharelink_progress_%1_%2.png")
                                           .arg(name)
                                           .arg(frame);
                // The uploading icons animate through nine frames at 100 ms each.
                icon = new CustomLoadingLabel(frames, ProgressFrameMs, this);
            } else {
                auto* label = new QLabel(this);
                label->setPixmap(QPixmap(
                    state == Idle
                        ? folder + QStringLiteral("ic_sharelink_%1.png").arg(name)
                        : folder + QStringLiteral("ic_sharelink_warning_%1.png").arg(name)));
                icon = label;
            }
            // Transparent to the mouse, so presses and releases reach this widget. All icons start
            // hidden and refreshIcons shows one.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            icon->hide();
            grid->addWidget(icon, 0, 0);
            m_icons.append(icon);
        }
    }
}

QWidget* ShareState::visibleIcon() const
{
    // value() returns null for an index out of range, and then refreshIcons hides every icon.
    return m_icons.value(m_state * 3 + m_look);
}

void ShareState::refreshIcons()
{
    QWidget* shown = visibleIcon();
    for (QWidget* icon : m_icons)
        icon->setVisible(icon == shown);
}

void ShareState::stateUpdate()
{
    recvStateUpdated(QString());
}

void ShareState::recvStateUpdated(const QString& devId)
{
    // Updates for a specific device are ignored; only an empty id, as stateUpdate passes, triggers
    // a recheck.
    if (!devId.isEmpty())
        return;
    // Running uploads outrank unfinished links. exists() is checked first, so asking about uploads
    // never creates the popover.
    if (ShareView::exists() && ShareView::instance()->isTransferring())
        m_state = Uploading;
    else if (HistoryDao::instance()->incompleteShareLinkCount(QDateTime::currentDateTime()) > 0)
        m_state = Unfinished;
    else
        m_state = Idle;
    refreshIcons();
}

void ShareState::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (m_inPopover)
        return;
    m_look = Focus;
    refreshIcons();
}

void ShareState::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_inPopover)
        return;
    m_look = Normal;
    refreshIcons();
}

void ShareState::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (m_inPopover)
        return;
    m_look = Pressed;
    refreshIcons();
}

void ShareState::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button counts as a cancel: no popover opens and the look goes back to
    // normal.
    const bool inside = rect().contains(event->pos());
    if (m_inPopover) {
        if (inside && ShareView::exists())
            ShareView::instance()->hidePopover();
        return;
    }
    m_look = inside ? Focus : Normal;
    refreshIcons();
    if (inside)
        ShareView::instance()->showLater();
}
