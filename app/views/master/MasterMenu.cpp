/*
 * Builds and runs the frameless popup of one device entry. The constructor asks computeEntries
 * which buttons apply, sizes the window to fit them, adds them, takes focus and starts the wheel
 * grace timer. The caller then calls popup, which closes at once when nothing applies, or else
 * shows the window below or above the given point. The menu closes on focus loss, on either
 * button, or on a wheel signal once the grace delay is over.
 */
#include "MasterMenu.h"

#include "AppDelays.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "MainWindowLink.h"
#include "MasterWidget.h"
#include "PeerDevDao.h"
#include "RoomsPanelState.h"
#include "SendFileWidget.h"
#include "WheelEventSender.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One button's fixed height. The menu heights below add the layout's top and bottom margins of 1
// each, so one button gives 30 + 2 = 32 and two give 30 + 30 + 2 = 62.
constexpr int EntryHeight = 30;
constexpr int OneEntryHeight = 32;
constexpr int TwoEntriesHeight = 62;

} // namespace

MasterMenu::MasterMenu(const QString& devId, bool ownDevice, const QPoint& globalPos,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_devId(devId), m_ownDevice(ownDevice),
      m_position(globalPos)
{
    m_entries = computeEntries();
    m_height = m_entries == Both ? TwoEntriesHeight : OneEntryHeight;
    setFixedSize(m_width, m_height);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    if (m_entries & SendFiles) {
        m_sendButton = makeEntry(tr("Send Files"), SLOT(sendPushed()));
        box->addWidget(m_sendButton);
    }
    if (m_entries & Remove) {
        m_removeButton = makeEntry(tr("Remove"), SLOT(removePushed()));
        box->addWidget(m_removeButton);
    }

    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    connect(WheelEventSender::instance(), SIGNAL(sendWheel()), this, SLOT(recvWheel()));
    QTimer::singleShot(AppDelays::scaledMsecs(AppDelays::MenuWheelGrace), this,
                       SLOT(recvWheelCloseEnable()));
}

MasterMenu::~MasterMenu() = default;

// Sending needs a valid record with a push id, for a device other than this one. Removing needs a
// device that is not the account's own, while no room transfers. A device already of the LeftOut
// type never gets Remove. Example: another recent device with a push id, during a transfer, yields
// SendFiles only.
int MasterMenu::computeEntries() const
{
    PeerDevDao* devices = PeerDevDao::instance();
    const PeerDevInfo record = devices->device(m_devId);
    const bool canSend =
        record.isValid() && record.hasPushId() && m_devId != GlobalConfig::instance()->getDevId();
    const bool canRemove = !m_ownDevice && !RoomsPanelState::current()->isTransferring();
    if (devices->type(m_devId) == PeerDevDao::LeftOut)
        return canSend ? SendFiles : None;
    return (canSend ? SendFiles : None) | (canRemove ? Remove : None);
}

QPushButton* MasterMenu::makeEntry(const QString& text, const char* slot)
{
    auto* button = new QPushButton(text, this);
    button->setFixedHeight(EntryHeight);
    button->setFont(CustomFont(10).font());
    button->setStyleSheet(
        QStringLiteral("QPushButton:enabled{color:#c8c8c8; text-align:left; border: 0px; "
                       "background-color:white; padding-left: 9px;}"
                       "QPushButton:hover{color:#404040; text-align:left; border: 0px; "
                       "background-color:#dcdcdc; padding-left: 9px;}"));
    // NoFocus keeps a click on a button from taking focus away from the menu, which would close
    // the menu through focusOutEvent.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

void MasterMenu::popup()
{
    if (m_entries == None) {
        close();
        return;
    }
    show();
    raise();
    const QWidget* window = MainWindowLink::mainWindow();
    const QRect bounds = window ? window->geometry() : QRect();
    // The menu goes below the point when its bottom-left corner stays inside the main window, or
    // when there is no main window; otherwise it opens upwards. Example: the point is at y 500,
    // the height is 62 and the window ends at y 540; 562 is outside, so the menu's top is 438.
    const QPoint below(m_position.x(), m_position.y() + m_height);
    if (!window || bounds.contains(below))
        setGeometry(m_position.x(), m_position.y(), m_width, m_height);
    else
        setGeometry(m_position.x(), m_position.y() - m_height, m_width, m_height);
    activateWindow();
    setFocus();
}

void MasterMenu::sendPushed()
{
    close();
    auto* dialog = new SendFileWidget(m_devId, MainWindowLink::mainWindow());
    dialog->show();
}

void MasterMenu::removePushed()
{
    close();
    const QString devId = m_devId;
    CustomPopUpWidget question(tr("Are You Sure You Want to Remove This Recent Device?"),
                               CustomPopUpWidget::Question);
    question.exec();
    if (!question.isAccepted())
        return;
    PeerDevDao::instance()->setHidden(devId, true);
    PeerDevDao::instance()->setType(devId, PeerDevDao::LeftOut);
    // exists() is checked because instance() would create the panel when none is there.
    if (MasterWidget::exists())
        MasterWidget::instance()->removeDevice(devId);
}

void MasterMenu::recvWheel()
{
    // Until recvWheelCloseEnable runs after the grace delay, wheel signals leave the menu open.
    if (m_wheelClose)
        close();
}

void MasterMenu::recvWheelCloseEnable()
{
    m_wheelClose = true;
}

void MasterMenu::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    close();
}

void MasterMenu::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(194, 194, 194));
    // The outline is inset by one pixel on the right and bottom so it lies inside the widget; the
    // 1-pixel layout margin keeps the buttons off it.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QWidget::paintEvent(event);
}
