#include "MiddleBarNotification.h"

#include "CustomFont.h"
#include "SizeConvertor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>

MiddleBarNotification::MiddleBarNotification(const NotificationInfo& info, QWidget* parent)
    : QWidget(parent)
{
    // The comment comes from the sender: plain text only.
    auto* comment = new QLabel(info.comment(), this);
    comment->setObjectName(QStringLiteral("notificationComment"));
    comment->setTextFormat(Qt::PlainText);
    comment->setWordWrap(true);
    comment->setFont(CustomFont(10).font());
    comment->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));

    SizeConvertor* sizes = SizeConvertor::instance();
    const QString unit = sizes->unitFor(info.fileSize());
    auto* files =
        new QLabel(tr("%1 Files | %2 %3")
                       .arg(info.fileCount())
                       .arg(sizes->numberIn(static_cast<quint64>(info.fileSize()), unit), unit),
                   this);
    files->setObjectName(QStringLiteral("notificationFiles"));
    files->setTextFormat(Qt::PlainText);
    files->setFont(CustomFont(9).font());
    files->setStyleSheet(QStringLiteral("color:#929292"));

    auto* thumb = new QLabel(this);
    thumb->setObjectName(QStringLiteral("notificationThumb"));
    thumb->setFixedSize(60, 60);
    thumb->setMargin(0);
    thumb->setAlignment(Qt::AlignCenter);
    QImage image;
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
    text->addWidget(comment, 1, 0, Qt::AlignVCenter);
    text->addWidget(files, 2, 0);
    text->setRowStretch(0, 1);
    text->setRowStretch(1, 0);
    text->setRowStretch(2, 0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    row->addLayout(text, 1);
    row->addWidget(thumb);
}
