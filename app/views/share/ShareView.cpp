/*
 * A single frameless, non-modal popover window, created lazily by instance(). On the left is a tab
 * holding a ShareState button; on the right is a body with a title, a delete-all button and a
 * SlaveViewList for all devices. show places it against an anchor widget, sizes it to the main
 * window and calls a dimmer callback, and hidePopover reverses the dimming. It hides when another
 * window takes focus unless the pointer is over the body, and it ignores close requests. List
 * navigation and upload calls are forwarded to the list.
 */
#include "ShareView.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "HistoryDao.h"
#include "ListShortcutManager.h"
#include "MainWindowLink.h"
#include "ShareState.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "TransTaskItem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int TabHeight = 32;
constexpr int HeightAllowance = 13;
constexpr int AnchorOffsetX = 39;
constexpr int AnchorOffsetY = 7;

// A QPointer, so a destroyed anchor leaves show using the origin as the corner.
QPointer<QWidget> s_anchor;
std::function<void(bool)> s_dimmer;

} // namespace

ShareView* ShareView::s_instance = nullptr;

ShareView* ShareView::instance()
{
    // Created on first use; exists() lets callers ask without creating it.
    if (!s_instance)
        s_instance = new ShareView;
    return s_instance;
}

void ShareView::deleteInstance()
{
    // The destructor also clears s_instance, so a popover deleted with its parent main window does
    // not leave a dangling pointer.
    delete s_instance;
    s_instance = nullptr;
}

bool ShareView::exists()
{
    return s_instance != nullptr;
}

void ShareView::setAnchor(QWidget* anchor)
{
    s_anchor = anchor;
}

void ShareView::setDimmer(std::function<void(bool)> dimmer)
{
    s_dimmer = std::move(dimmer);
}

ShareView::ShareView() : QDialog(MainWindowLink::mainWindow(), Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(false);
    setFixedWidth(PopoverWidth);
    buildUi();
    ListShortcutManager::instance()->install(this);
    SharePopoverLink::install(this);
    // The window as a whole, not the popover widget: its buttons take the
    // focus from it, and the focus leaves them without the popover seeing it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ShareView::activeWindowChanged);
}

ShareView::~ShareView()
{
    // Hiding on the way out must not run the handler on a half-destroyed popover.
    disconnect(qApp, nullptr, this, nullptr);
    if (SharePopoverLink::current() == this)
        SharePopoverLink::install(nullptr);
    // Clears the static only if this object is the registered instance.
    if (s_instance == this)
        s_instance = nullptr;
}

void ShareView::buildUi()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* tab = new QVBoxLayout;
    tab->setContentsMargins(7, 7, 7, 7);
    tab->setAlignment(Qt::AlignTop);
    m_stateButton = new ShareState(true, this);
    tab->addWidget(m_stateButton);
    row->addLayout(tab);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 0, 0, 0);
    body->setSpacing(5);
    auto* titleRow = new QGridLayout;
    titleRow->setContentsMargins(0, 0, 17, 0);
    auto* title = new QLabel(tr("Shared Links"), this);
    title->setStyleSheet(QStringLiteral("color: rgb(1,1,1)"));
    title->setFont(CustomFont(14).font());
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(40);
    titleRow->addWidget(title, 0, 0, 1, 2, Qt::AlignHCenter);
    m_deleteButton = new CustomButton(QStringLiteral(":resource/room/delete_normal.png"),
                                      QStringLiteral(":resource/room/delete_focus.png"), this);
    connect(m_deleteButton, SIGNAL(clicked()), this, SLOT(delPushed()));
    // The title spans both grid columns, and the delete button shares the right column, so the
    // title stays centred across the full width.
    titleRow->addWidget(m_deleteButton, 0, 1, Qt::AlignRight);
    body->addLayout(titleRow);
    // No device: the share links of all devices.
    m_list = new SlaveViewList(QString(), this);
    connect(m_list, SIGNAL(removed()), this, SLOT(recvRemovedItem()));
    body->addWidget(m_list, 1);
    row->addLayout(body, 1);
}

void ShareView::setDimmed(bool dimmed)
{
    if (s_dimmer)
        s_dimmer(dimmed);
}

void ShareView::show()
{
    QPoint corner;
    // The anchor's top-right corner in global coordinates.
    if (s_anchor)
        corner = s_anchor->mapToGlobal(QPoint(s_anchor->width(), 0));
    if (const QWidget* window = MainWindowLink::mainWindow())
        setFixedHeight(window->height() - HeightAllowance);
    // For example, an anchor whose top-right corner is at (800, 100) puts the popover at (761,
    // 107).
    move(corner.x() - AnchorOffsetX, corner.y() + AnchorOffsetY);
    QDialog::show();
    raise();
    activateWindow();
    setFocus();
    // The dimmer gets true on each show and false on each hide.
    setDimmed(true);
}

void ShareView::hidePopover()
{
    hide();
    setDimmed(false);
}

void ShareView::hideIfVisible()
{
    if (isVisible())
        hidePopover();
}

void ShareView::showLater()
{
    // A zero-delay timer defers show until the current event, such as a mouse release or a dialog
    // close, has finished.
    QTimer::singleShot(0, this, SLOT(show()));
}

void ShareView::activateAndShow()
{
    activateWindow();
    showLater();
}

void ShareView::restoreIfVisible()
{
    if (isVisible())
        activateAndShow();
}

TransTaskItem* ShareView::addTransTask(const TransFileStateList& files)
{
    if (!m_list)
        return nullptr;
    // Shown first so the new card is in view; after a card is added, the provider is asked to
    // update the state with no device id.
    show();
    TransTaskItem* card = m_list->addTransTask(TransTaskType(TransTaskType::SendUpload), files);
    if (card)
        SlaveStateProvider::instance()->updateState(QString());
    return card;
}

void ShareView::addHistoryItem(int mainId)
{
    if (m_list)
        m_list->addHistoryItem(mainId);
}

bool ShareView::isTransferring() const
{
    return m_list && m_list->isTransferring();
}

void ShareView::stopAllTransfers()
{
    if (m_list)
        m_list->stopAllTransfers();
}

void ShareView::delPushed()
{
    QPointer<ShareView> self(this);
    CustomPopUpWidget question(tr("Are You Sure You Want To Delete All History?"),
                               CustomPopUpWidget::Question);
    question.exec();
    // The popover may be destroyed while the modal question runs.
    if (!self)
        return;
    // The question's window took the activation, so a popover that is still visible is activated
    // and shown again.
    if (isVisible())
        activateAndShow();
    if (!question.isAccepted())
        return;
    // The history is hidden in the DAO, then every history row asks to be removed; upload cards
    // stay.
    HistoryDao::instance()->hideShareLinkHistory();
    m_list->clearHistory();
}

void ShareView::recvRemovedItem()
{
    SlaveStateProvider::instance()->updateState(QString());
}

bool ShareView::hasListFocus() const
{
    return isVisible() && (hasFocus() || isActiveWindow());
}

void ShareView::moveUp()
{
    m_list->moveUp();
}

void ShareView::moveDown()
{
    m_list->moveDown();
}

void ShareView::moveHome()
{
    m_list->moveHome();
}

void ShareView::moveEnd()
{
    m_list->moveEnd();
}

void ShareView::movePageUp()
{
    m_list->movePageUp();
}

void ShareView::movePageDown()
{
    m_list->movePageDown();
}

void ShareView::activeWindowChanged(QWindow* active)
{
    // Ignores changes while the popover is hidden, and those that activate its own window.
    if (!isVisible() || active == windowHandle())
        return;
    // A message that a row of the list opens takes the activation while the
    // pointer rests on the row: the popover stays behind it. A click on the
    // window below or on another program's window closes it.
    if (!pointerOnBody())
        hidePopover();
}

bool ShareView::pointerOnBody() const
{
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    // Only the body counts, from BodyLeft to the right edge; the tab column to its left does not.
    return mouse.x() >= BodyLeft && mouse.x() <= width() && mouse.y() >= 0 && mouse.y() <= height();
}

void ShareView::closeEvent(QCloseEvent* event)
{
    // Close requests are always ignored; only hidePopover hides the popover.
    event->ignore();
}

void ShareView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape hides the popover instead of running QDialog's reject.
        event->ignore();
        if (isVisible())
            hidePopover();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShareView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(225, 225, 225));
    painter.setBrush(QColor(242, 242, 242));
    // A short rounded rectangle for the tab and a tall one for the body; the unantialiased strokes
    // and fill that follow paint over where the two meet.
    painter.drawRoundedRect(QRect(0, 0, BodyLeft, TabHeight), 5, 5);
    painter.drawRoundedRect(QRect(BodyLeft, 0, width() - BodyLeft, height()), 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(225, 225, 225));
    painter.drawLine(35, 0, 45, 0);
    painter.setPen(QColor(159, 159, 159));
    painter.drawLine(35, 32, 39, 32);
    painter.setPen(QColor(242, 242, 242));
    painter.setBrush(QColor(242, 242, 242));
    painter.drawRect(QRect(QPoint(35, 1), QPoint(44, 30)));
    painter.setPen(QColor(198, 198, 198));
    painter.drawLine(62, 41, width() - 20, 41);
    QDialog::paintEvent(event);
}
