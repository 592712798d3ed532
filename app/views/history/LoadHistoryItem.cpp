#include "LoadHistoryItem.h"

#include "HistoryDao.h"
#include "HistoryListHost.h"
#include "LoadHistoryCoreItem.h"
#include "MiddleBarHistory.h"
#include "RecptKeyListener.h"
#include "ShareLinkRecvArrow.h"
#include "ShareLinkSelect.h"
#include "TimeBar.h"
#include "TransTaskType.h"
#include "Warning.h"

#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QVBoxLayout>

namespace {

bool isOutgoing(int type)
{
    return type == TransTaskType::SendDirect || type == TransTaskType::SendUpload ||
           type == TransTaskType::SendHybrid;
}

// The height a row of each shape took once its card was laid out.
QHash<QString, int>& shapeHeights()
{
    static QHash<QString, int> heights;
    return heights;
}

} // namespace

LoadHistoryItem::LoadHistoryItem(const HistoryInfo& info, QWidget* parent)
    : CustomItem(parent), m_info(info)
{
    // The card's bars follow a pushed key being taken; until the row makes
    // them it keeps the news itself.
    if (!info.isReceived() && info.type() == TransTaskType::SendHybrid &&
        info.send24Info().remainSecs() > 0) {
        connect(RecptKeyListener::instance(), SIGNAL(sendSigRecvDoneKey(const QString&)), this,
                SLOT(keyReceived(const QString&)));
    }
    if (info.type() == TransTaskType::RecvHybrid && info.result() != 0) {
        connect(RecptKeyListener::instance(), &RecptKeyListener::sendSigResume, this,
                &LoadHistoryItem::keyOffered);
    }
    if (listensToOffers())
        ensureContent();
}

// A paused hybrid receive whose key still runs follows the sender offering
// it again, and may resume at once: its card listens from the start and
// stays.
bool LoadHistoryItem::listensToOffers() const
{
    return m_info.type() == TransTaskType::RecvHybrid && m_info.result() != 0 &&
           m_info.send24Info().remainSecs() > 0;
}

LoadHistoryCoreItem* LoadHistoryItem::core() const
{
    // Making the card changes nothing the row answers with.
    const_cast<LoadHistoryItem*>(this)->ensureContent();
    return m_coreItem;
}

Warning* LoadHistoryItem::warning() const
{
    const_cast<LoadHistoryItem*>(this)->ensureContent();
    return m_warning;
}

void LoadHistoryItem::keyReceived(const QString& key)
{
    if (key == m_info.send24Info().key())
        m_info.setReceived(true);
}

void LoadHistoryItem::keyOffered(const QString& key, const QString& peerDev)
{
    if (key != m_info.send24Info().key() || peerDev != m_info.peerDev())
        return;
    const HistoryInfo stored = HistoryDao::instance()->historyById(m_info.id());
    if (stored.isValid())
        m_info = stored;
}

bool LoadHistoryItem::inShareLinkLayout() const
{
    const HistoryListHost* host = HistoryListHost::of(this);
    return m_info.type() == TransTaskType::SendUpload && host && host->isShareLinkList();
}

QString LoadHistoryItem::shape() const
{
    const int rowWidth = minimumWidth() == maximumWidth() ? maximumWidth() : width();
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(rowWidth)
        .arg(inShareLinkLayout() ? 1 : 0)
        .arg(m_info.type())
        .arg(m_info.result())
        .arg(MiddleBarHistory::shapeOf(m_info));
}

void LoadHistoryItem::ensureContent()
{
    if (m_coreItem)
        return;
    buildUi();
    // Children added to a shown row would appear only once control returns
    // to the event loop; shown and placed at once, the row's first paint is
    // complete.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
    m_grid->activate();
    placeWarning();
    // The row took the height of its shape; the card now says what it is, and
    // the next rows of the shape take that.
    updateSizeHint();
    if (listItem())
        shapeHeights().insert(shape(), height());
}

void LoadHistoryItem::buildUi()
{
    m_coreItem = new LoadHistoryCoreItem(m_info, this);
    m_grid = new QGridLayout(this);
    auto* timeBar = new TimeBar(m_info.time(), this);
    const int type = m_info.type();
    if (inShareLinkLayout()) {
        m_grid->setContentsMargins(14, 8, 14, 0);
        m_grid->addWidget(m_coreItem, 0, 0);
        m_grid->addWidget(timeBar, 1, 0, Qt::AlignLeft);
    } else {
        m_grid->setContentsMargins(14, 8, 14, 8);
        const bool outgoing = isOutgoing(type);
        auto* spacer = new QWidget(this);
        spacer->setFixedWidth(125);
        m_grid->addWidget(spacer, 0, outgoing ? 0 : 2);
        auto* timeBox = new QVBoxLayout;
        timeBox->setContentsMargins(0, 0, 0, 11);
        timeBox->addWidget(timeBar, 0, Qt::AlignLeft | Qt::AlignBottom);
        m_grid->addLayout(timeBox, 0, 1);
        m_grid->addWidget(m_coreItem, 0, outgoing ? 2 : 0);
        m_grid->setColumnStretch(0, outgoing ? 0 : 1);
        m_grid->setColumnStretch(1, 0);
        m_grid->setColumnStretch(2, outgoing ? 1 : 0);
        // Over the card's top left corner: the files came through a link.
        if (type == TransTaskType::RecvUpload) {
            m_arrow = new ShareLinkRecvArrow(this);
            m_arrow->move(14, 8);
        }
    }
    m_warning = new Warning(m_info, this);
    m_warning->raise();
    if (inShareLinkLayout())
        m_shareSelect = new ShareLinkSelect(this);
}

void LoadHistoryItem::shareLinkPushed()
{
    if (!m_shareSelect)
        return;
    m_shareSelect->setLink(m_info.send24Info().url());
    m_shareSelect->slideIn();
}

void LoadHistoryItem::enterView()
{
    ensureContent();
}

bool LoadHistoryItem::farFromView()
{
    if (!m_grid)
        return true;
    if (m_releaseQueued || !isIdle())
        return false;
    // The list may be placing rows on behalf of something in this very card:
    // the card goes once control is back in the event loop.
    m_releaseQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releaseQueued = false;
            if (isHidden() && isIdle())
                releaseContent();
        },
        Qt::QueuedConnection);
    return false;
}

bool LoadHistoryItem::isIdle() const
{
    if (!m_grid || listensToOffers() || m_coreItem->isInUse())
        return false;
    if (m_shareSelect && m_shareSelect->width() > 0)
        return false;
    // A question or menu open from the card runs its own event loop.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return !focus || !isAncestorOf(focus);
}

void LoadHistoryItem::releaseContent()
{
    delete m_grid;
    m_grid = nullptr;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    m_coreItem = nullptr;
    m_warning = nullptr;
    m_shareSelect = nullptr;
    m_arrow = nullptr;
    qDeleteAll(children);
}

QSize LoadHistoryItem::sizeHint() const
{
    if (m_grid)
        return CustomItem::sizeHint();
    const auto known = shapeHeights().constFind(shape());
    if (known != shapeHeights().constEnd())
        return QSize(width(), known.value());
    // The first row of its shape makes its card to learn the height.
    const_cast<LoadHistoryItem*>(this)->ensureContent();
    return CustomItem::sizeHint();
}

QSize LoadHistoryItem::minimumSizeHint() const
{
    return m_grid ? CustomItem::minimumSizeHint() : QSize();
}

void LoadHistoryItem::resizeEvent(QResizeEvent* event)
{
    CustomItem::resizeEvent(event);
    placeWarning();
}

void LoadHistoryItem::placeWarning()
{
    if (!m_warning)
        return;
    const int type = m_info.type();
    if (type == TransTaskType::SendDirect || type == TransTaskType::SendHybrid) {
        m_warning->move(m_coreItem->x() - 12, 0);
    } else if (type == TransTaskType::SendUpload || type == TransTaskType::RecvDirect ||
               type == TransTaskType::RecvUpload || type == TransTaskType::RecvHybrid) {
        m_warning->move(2, 0);
    }
    // A paused download through a link wears both signs: its arrow steps
    // aside from the corner, so that the warning does not cover it.
    if (m_arrow && !m_warning->isHidden())
        m_arrow->move(m_warning->geometry().right() + 1, m_arrow->y());
}
