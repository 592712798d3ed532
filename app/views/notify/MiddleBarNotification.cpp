/*
 * Builds the middle of a notification card: the sender's comment and the file totals on the left,
 * and a 60 by 60 thumbnail on the right.
 */
#include "MiddleBarNotification.h"

#include "CommentBar.h"
#include "TotalFileInfo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>

MiddleBarNotification::MiddleBarNotification(const NotificationInfo& info, QWidget* parent)
    : QWidget(parent)
{
    auto* thumb = new QLabel(this);
    thumb->setObjectName(QStringLiteral("notificationThumb"));
    thumb->setFixedSize(60, 60);
    thumb->setMargin(0);
    thumb->setAlignment(Qt::AlignCenter);
    QImage image;
    // Without thumbnail data the generic file icon is used; an image that fails to load leaves the
    // label empty.
    if (info.thumb().isEmpty())
        image.load(QStringLiteral(":/resource/filethumb/icon_file.png"));
    else
        image.loadFromData(info.thumb());
    if (!image.isNull())
        thumb->setPixmap(
            QPixmap::fromImage(image.scaled(60, 60, Qt::KeepAspectRatio, Qt::FastTransformation)));

    auto* text = new QGridLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(6);
    // The same comment and totals as a stored card's: a long comment scrolls
    // inside its box instead of growing the card.
    text->addWidget(new CommentBar(info.comment(), this), 1, 0, Qt::AlignVCenter);
    text->addWidget(new TotalFileInfo(info.fileCount(), info.fileSize(), this), 2, 0);
    // Row 0 holds nothing but takes all spare height, pushing the comment and totals to the bottom
    // of the area.
    text->setRowStretch(0, 1);
    text->setRowStretch(1, 0);
    text->setRowStretch(2, 0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    row->addLayout(text, 1);
    row->addWidget(thumb);
}
