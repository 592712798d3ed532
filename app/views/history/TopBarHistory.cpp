/*
 * Builds the header of one history card from its own copy of the entry and runs the card's delete
 * button. The constructor picks one of two layouts. A successful upload shown in the shared-links
 * list gets a TopBarSend24Info that points at this header's copy. Every other entry gets a centred
 * state label. removePushed asks deleteQuestion, deletes the key while keyStillDownloadable or
 * keyStillPending holds, hides the entry in HistoryDao and asks the enclosing LoadHistoryItem to
 * remove the row. m_received starts from the entry and turns true when RecptKeyListener reports
 * this entry's key.
 */
#include "TopBarHistory.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomItem.h"
#include "CustomPopUpWidget.h"
#include "HistoryDao.h"
#include "HistoryListHost.h"
#include "LoadHistoryItem.h"
#include "ParamDelKey.h"
#include "RecptKeyListener.h"
#include "SharePopoverLink.h"
#include "SlaveStateProvider.h"
#include "TaskManager.h"
#include "TextColour.h"
#include "TopBarSend24Info.h"
#include "TransTaskType.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

struct StateLook
{
    const char* text;
    QColor colour;
};

// Maps the result code to the label text and colour, for example 3 gives "Paused" in amber. Codes
// other than 0, 2 and 3 all read "Fail". The texts are only marked with the TopBarHistory context,
// so tr in showState can translate them when they are shown.
StateLook stateOf(int result, int type)
{
    const QColor black(0, 0, 0);
    const QColor amber(255, 192, 0);
    switch (result) {
    case 0:
        if (type == TransTaskType::RecvUpload)
            return {QT_TRANSLATE_NOOP("TopBarHistory", "Completed"), black};
        return {QT_TRANSLATE_NOOP("TopBarHistory", "Done"), black};
    case 3:
        return {QT_TRANSLATE_NOOP("TopBarHistory", "Paused"), amber};
    case 2:
        return {QT_TRANSLATE_NOOP("TopBarHistory", "Other Party Paused"), amber};
    default:
        return {QT_TRANSLATE_NOOP("TopBarHistory", "Fail"), amber};
    }
}

} // namespace

TopBarHistory::TopBarHistory(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_info(info), m_received(info.isReceived())
{
    m_closeButton = new CustomButton(QStringLiteral(":resource/common/close_x.png"),
                                     QStringLiteral(":resource/common/close_x_pressed.png"), this);
    m_closeButton->setHandCursor(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(removePushed()));

    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    if (info.type() == TransTaskType::SendUpload && info.result() == 0 && inShareLinkList()) {
        // A link that works: how long it still does, instead of the outcome.
        grid->setContentsMargins(10, 0, 10, 0);
        m_send24Info = new TopBarSend24Info(&m_info, this);
        grid->addWidget(m_send24Info, 0, 0, 1, 3);
        // The close button shares column 2 with the validity bar, which spans all three columns,
        // so it sits over the bar's right end.
        grid->addWidget(m_closeButton, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        grid->setContentsMargins(0, 0, 10, 0);
        m_stateLabel = new QLabel(this);
        m_stateLabel->setFont(CustomFont(13).font());
        showState();
        grid->addWidget(m_stateLabel, 0, 1, Qt::AlignCenter);
        grid->addWidget(m_closeButton, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
        // Equal stretch on columns 0 and 2 keeps the label in column 1 centred across the whole
        // header.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 0);
        grid->setColumnStretch(2, 1);
    }
    // The close button was created before the bar or label that overlaps it, so it is raised to
    // stay on top and keep receiving clicks.
    m_closeButton->raise();
    setFixedHeight(34);

    // The listener is only needed while a pushed key can still be taken. Once m_received is set,
    // keyStillPending is false for this entry.
    if (!m_received && info.type() == TransTaskType::SendHybrid &&
        info.send24Info().remainSecs() > 0) {
        connect(RecptKeyListener::instance(), SIGNAL(sendSigRecvDoneKey(const QString&)), this,
                SLOT(recvSigRecvDoneKey(const QString&)));
    }
}

void TopBarHistory::showState()
{
    if (!m_stateLabel)
        return;
    const StateLook look = stateOf(m_info.result(), m_info.type());
    m_stateLabel->setText(tr(look.text));
    setTextColour(m_stateLabel, look.colour);
}

// While loading, the close button is hidden so the entry cannot be deleted. Turning loading off
// restores the outcome text. A share-link header has no label and only toggles the button.
void TopBarHistory::setLoading(bool on)
{
    if (m_stateLabel) {
        if (on) {
            m_stateLabel->setText(tr("Loading..."));
            setTextColour(m_stateLabel, QColor(0, 0, 0));
        } else {
            showState();
        }
    }
    m_closeButton->setVisible(!on);
}

void TopBarHistory::recvSigRecvDoneKey(const QString& key)
{
    if (key == m_info.send24Info().key())
        m_received = true;
}

void TopBarHistory::recvSigFinish(const int&) {}

void TopBarHistory::recvSigError(const int&) {}

bool TopBarHistory::inShareLinkList() const
{
    // A header outside any HistoryListHost counts as not being in the shared-links list.
    const HistoryListHost* host = HistoryListHost::of(this);
    return host && host->isShareLinkList();
}

// A valid share link shown in the shared-links list: deleting ends it.
bool TopBarHistory::keyStillDownloadable() const
{
    return m_info.type() == TransTaskType::SendUpload && inShareLinkList() &&
           m_info.send24Info().remainSecs() >= 1 && m_info.result() == 0;
}

// A key pushed to a device that has not taken it yet.
bool TopBarHistory::keyStillPending() const
{
    return m_info.type() == TransTaskType::SendHybrid && m_info.send24Info().remainSecs() > 0 &&
           !m_received && m_info.result() == 0;
}

QString TopBarHistory::deleteQuestion() const
{
    // The two checks need different task types, so at most one of them applies.
    if (keyStillDownloadable())
        return tr("Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be "
                  "Downloaded.");
    if (keyStillPending())
        return tr("Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot "
                  "Download It.");
    return tr("Are You Sure You Want To Delete This History?");
}

void TopBarHistory::removePushed()
{
    // exec runs a nested event loop that may delete this header, and the QPointer becomes null if
    // that happens.
    QPointer<TopBarHistory> self(this);
    CustomPopUpWidget question(deleteQuestion(), CustomPopUpWidget::Question);
    question.exec();
    SharePopoverLink::restore();
    // The card may have gone while the question was open.
    if (!self || !question.isAccepted())
        return;

    if (keyStillDownloadable() || keyStillPending()) {
        const QString key = m_info.send24Info().key();
        // An entry without a key sends no delete request but is still hidden.
        if (!key.isEmpty()) {
            const ParamDelKey request(key);
            TaskManager::instance()->addTask(&request, this);
        }
    }
    HistoryListHost* host = HistoryListHost::of(this);
    const bool shareLinkList = host && host->isShareLinkList();
    // An upload outside the shared-links list is hidden only for the host's room device. Without a
    // host, it is not hidden in HistoryDao at all.
    if (shareLinkList || m_info.type() != TransTaskType::SendUpload)
        HistoryDao::instance()->hideHistory(m_info.id());
    else if (host)
        HistoryDao::instance()->hideRecvShareDev(host->roomDeviceId(), m_info.id());

    // Only the nearest enclosing LoadHistoryItem is asked to remove its row.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* row = qobject_cast<LoadHistoryItem*>(w)) {
            row->requestRemove();
            break;
        }
    }
    SlaveStateProvider::instance()->updateState(m_info.peerDev());
    if (host)
        host->refreshDateLinesLater();
}

void TopBarHistory::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(QColor(222, 222, 222));
    // A one-pixel light grey line on the bottom row of pixels separates the header from the card
    // body.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
