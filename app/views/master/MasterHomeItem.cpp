/*
 * Builds the fixed first card of the device list and keeps it as one shared instance. instance()
 * makes the card on its first call, and deleteInstance() or the destructor clears the shared
 * pointer so that exists() turns false. The constructor stacks three rows: the account widget with
 * the share-link button, the SEND and RECEIVE buttons, and the caption with the reload button. It
 * then passes itself to ShareView::setAnchor. SEND opens a file-send dialog, RECEIVE only emits
 * sigReceive, and reload asks MasterWidget to reload, if it exists.
 */
#include "MasterHomeItem.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "MainWindowLink.h"
#include "MasterWidget.h"
#include "SendFileWidget.h"
#include "ShareState.h"
#include "ShareView.h"
#include "UserInfoWidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The card's own height, the SEND/RECEIVE button height and the account widget's height, in
// pixels.
constexpr int CardHeight = 192;
constexpr int ActionHeight = 36;
constexpr int AccountHeight = 40;

} // namespace

MasterHomeItem* MasterHomeItem::s_instance = nullptr;

// The parent counts only on the first call; later calls return the existing card whatever parent
// they pass.
MasterHomeItem* MasterHomeItem::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new MasterHomeItem(parent);
    return s_instance;
}

void MasterHomeItem::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

bool MasterHomeItem::exists()
{
    return s_instance != nullptr;
}

MasterHomeItem::MasterHomeItem(QWidget* parent) : CustomItem(parent)
{
    buildUi();
    ShareView::setAnchor(this);
}

MasterHomeItem::~MasterHomeItem()
{
    // Clears the shared pointer only when it points here, so a card deleted by its parent widget
    // leaves no dangling instance.
    if (s_instance == this)
        s_instance = nullptr;
}

CustomButton* MasterHomeItem::makeActionButton(const QString& text, const QString& icon)
{
    auto* button = new CustomButton(text, this);
    // Transparent with a white 2-pixel border; on hover the fill turns half-opaque white (alpha
    // 127 of 255).
    button->setStyleSheet(QStringLiteral(
        "QPushButton:enabled{color:#ffffff; background-color:rgba(255, 255, 255, 0); "
        "border:2px solid white; border-radius:16px;}"
        "QPushButton:hover{color:#ffffff; background-color:rgba(255, 255, 255, 127); "
        "border:2px solid white; border-radius:16px;}"));
    button->setFont(CustomFont(12, false, true).font());
    button->setFixedHeight(ActionHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(icon));
    return button;
}

void MasterHomeItem::buildUi()
{
    setFixedHeight(CardHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 4, 12, 4);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setAlignment(Qt::AlignTop);
    // The account widget is obtained through its own instance() and reparented to this card, so it
    // moves here wherever it sat before.
    UserInfoWidget* account = UserInfoWidget::instance(this);
    account->setParent(this);
    account->setFixedHeight(AccountHeight);
    top->addWidget(account, 0, Qt::AlignLeft);
    top->addStretch(1);
    m_shareButton = new ShareState(false, this);
    top->addWidget(m_shareButton, 0, Qt::AlignRight);
    box->addLayout(top);

    auto* actions = new QHBoxLayout;
    // The 22-pixel top margin separates the action buttons from the account row.
    actions->setContentsMargins(0, 22, 0, 0);
    actions->setSpacing(15);
    m_sendButton =
        makeActionButton(tr("SEND"), QStringLiteral(":resource/common/icon_send_plane.png"));
    m_receiveButton =
        makeActionButton(tr("RECEIVE"), QStringLiteral(":resource/common/icon_download.png"));
    connect(m_sendButton, SIGNAL(clicked()), this, SLOT(sendPushed()));
    connect(m_receiveButton, SIGNAL(clicked()), this, SLOT(recvPushed()));
    actions->addWidget(m_sendButton);
    actions->addWidget(m_receiveButton);
    box->addLayout(actions);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 4);
    bottom->setAlignment(Qt::AlignBottom);
    m_caption = new QLabel(tr("Send to Devices"), this);
    m_caption->setFont(CustomFont(10).font());
    m_caption->setStyleSheet(QStringLiteral("color:#868686; qproperty-alignment: AlignCenter;"));
    bottom->addWidget(m_caption, 0, Qt::AlignLeft);
    bottom->addStretch(1);
    m_reloadButton =
        new CustomButton(QStringLiteral(":resource/master/ic_refresh_normal.png"),
                         QStringLiteral(":resource/master/ic_refresh_focus.png"), this);
    connect(m_reloadButton, SIGNAL(clicked()), this, SLOT(reloadPushed()));
    bottom->addLayout(m_reloadButton->wrapInHBoxLayout(Qt::AlignRight | Qt::AlignVCenter));
    box->addLayout(bottom);
}

void MasterHomeItem::sendPushed()
{
    // m_sendDialog is a QPointer and fileListClosed also clears it, so pressing SEND while a
    // dialog is open shows that same dialog, and a closed one is replaced by a new one.
    if (!m_sendDialog) {
        m_sendDialog = new SendFileWidget(SendFileWidget::SendByKey, MainWindowLink::mainWindow());
        connect(m_sendDialog, SIGNAL(sigClose()), this, SLOT(fileListClosed()));
    }
    m_sendDialog->show();
}

void MasterHomeItem::fileListClosed()
{
    // Only drops the reference; the dialog itself is not deleted here.
    m_sendDialog = nullptr;
}

void MasterHomeItem::recvPushed()
{
    emit sigReceive();
}

void MasterHomeItem::reloadPushed()
{
    // Before the master widget exists the reload button has no effect.
    if (MasterWidget::exists())
        MasterWidget::instance()->reload();
}

void MasterHomeItem::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(251, 251, 251));
    const QPixmap banner(QStringLiteral(":resource/master/img_main.png"));
    // The banner is centred horizontally at the top. A one-pixel line on the bottom row separates
    // the card from the first device entry, and the base class paints last, over both.
    painter.drawPixmap((width() - banner.width()) / 2, 0, banner);
    painter.setPen(QColor(231, 231, 231));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    CustomItem::paintEvent(event);
}
