/*
 * Builds the button row at the bottom of a transfer card and handles its clicks. The constructor
 * adds "Open Folder" on the left for the three receive types and "Pause" on the right for every
 * type. It forwards the bar's cancel signal to the card's parent row when that row exists. Paint
 * draws a light fill with a grey line along the top edge.
 */
#include "BottomBarTransTask.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "LocalPathOpener.h"
#include "SharePopoverLink.h"

#include <QHBoxLayout>
#include <QPainter>

BottomBarTransTask::BottomBarTransTask(const TransTaskType& type, QWidget* parent) : QWidget(parent)
{
    // The bar sits in the card, the card in the row that the flows listen to.
    if (parent && parent->parentWidget())
        connect(this, SIGNAL(sendSigCancel(bool)), parent->parentWidget(),
                SIGNAL(userCancel(bool)));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    const int t = type.value();
    // Only these three receive types get the button; for any other type m_openFolder stays null.
    if (t == TransTaskType::RecvDirect || t == TransTaskType::RecvUpload ||
        t == TransTaskType::RecvHybrid) {
        m_openFolder = new CustomButton(this);
        m_openFolder->setTextPixmaps(tr("Open Folder"), CustomFont(10, true).font(),
                                     QColor("#929292"), QColor("#757575"), QColor("#929292"),
                                     QColor("#757575"), Qt::AlignCenter, 0);
        m_openFolder->setHandCursor(true);
        connect(m_openFolder, SIGNAL(clicked()), this, SLOT(openFolderPushed()));
        layout->addLayout(m_openFolder->wrapInHBoxLayout(Qt::AlignLeft));
    }
    m_pause = new CustomButton(this);
    m_pause->setTextPixmaps(tr("Pause"), CustomFont(12, true).font(), QColor("#929292"),
                            QColor("#6c6c6c"), QColor("#929292"), QColor("#6c6c6c"),
                            Qt::AlignCenter, 0);
    m_pause->setHandCursor(true);
    connect(m_pause, SIGNAL(clicked()), this, SLOT(cancelPushed()));
    layout->addLayout(m_pause->wrapInHBoxLayout(Qt::AlignRight));
    setFixedHeight(34);
}

void BottomBarTransTask::cancelPushed()
{
    // The false is passed through as the force argument of the forwarded cancel.
    emit sendSigCancel(false);
}

void BottomBarTransTask::openFolderPushed()
{
    const QString folder = GlobalConfig::instance()->getRecvPath();
    // No receive path is set, so nothing is opened.
    if (folder.isEmpty())
        return;
    // The "Folder Does Not Exist" text and SharePopoverLink::restore are both handed to the opener
    // along with the folder path.
    LocalPathOpener::open(folder, LocalPathOpener::Folder, this, tr("Folder Does Not Exist"),
                          &SharePopoverLink::restore);
}

void BottomBarTransTask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The fill stops one pixel short of each edge. The top line is then drawn over row 0.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)), QColor("#fbfbfb"));
    painter.setPen(QColor(222, 222, 222));
    painter.drawLine(0, 0, width() - 1, 0);
}
