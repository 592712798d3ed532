/*
 * Builds one 56 px row of the send list for a chosen file or folder. Files get an icon by suffix
 * and a ThumbnailLoader started at once, whose finished signal puts the image in place of the
 * icon; folders get the folder icon, no thumbnail and an empty size. The close button runs
 * removePushed, which asks CustomItem to remove the row and then lets the SendFileList drop the
 * path and update its summary.
 */
#include "SendFileItem.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomLabel.h"
#include "FileThumbProvider.h"
#include "SendFileList.h"
#include "SizeConvertor.h"
#include "ThumbnailLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kThumbSize = 48;
} // namespace

SendFileItem::SendFileItem(const QFileInfo& info, QWidget* parent)
    : CustomItem(parent), m_list(qobject_cast<SendFileList*>(parent)), m_info(info),
      m_iconLabel(new QLabel(this)), m_thumbnail(new ThumbnailLoader(this))
{
    setFixedHeight(56);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 16, 0);
    row->setSpacing(0);

    m_iconLabel->setFixedSize(kThumbSize, kThumbSize);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->setMargin(0);
    FileThumbProvider* thumbs = FileThumbProvider::instance();
    m_iconLabel->setPixmap(info.isFile() ? thumbs->iconForSuffix(info.completeSuffix(), false)
                                         : thumbs->folderIcon(false));
    row->addWidget(m_iconLabel, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(8, 0, 10, 0);
    texts->setSpacing(3);
    auto* name = new CustomLabel(displayName(info), this);
    // Object names make the parts reachable by name, e.g. as targets of AutomationHook's press and
    // type lines.
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setStyleSheet(QStringLiteral("QLabel { color: #010101; }"));
    name->setFont(CustomFont(11.0).font());
    texts->addWidget(name, 0, Qt::AlignBottom);
    auto* size = new QLabel(this);
    size->setObjectName(QStringLiteral("sizeLabel"));
    size->setTextFormat(Qt::PlainText);
    size->setText(sizeText(info));
    size->setStyleSheet(QStringLiteral("color: #B1B1B1;"));
    size->setFont(CustomFont(9.0).font());
    size->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(size, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    auto* close = new CustomButton(QStringLiteral(":resource/common/close_x.png"),
                                   QStringLiteral(":resource/common/close_x_pressed.png"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setHandCursor(true);
    connect(close, SIGNAL(clicked()), this, SLOT(removePushed()));
    row->addWidget(close, 0, Qt::AlignRight);

    // A folder's loader is never started or connected, so completed never runs for it.
    if (info.isFile()) {
        connect(m_thumbnail, SIGNAL(finished()), this, SLOT(completed()));
        m_thumbnail->start(info.absoluteFilePath(), kThumbSize, kThumbSize);
    }
}

SendFileItem::~SendFileItem() = default;

QString SendFileItem::displayName(const QFileInfo& info)
{
    return info.isRoot() ? info.absoluteFilePath() : info.fileName();
}

QString SendFileItem::sizeText(const QFileInfo& info)
{
    if (info.isDir())
        return QString();
    // A link counts with the size of what it points to, in full 64 bits.
    const qint64 bytes = info.size();
    SizeConvertor* sizes = SizeConvertor::instance();
    // The number is written in the unit chosen for this size.
    const QString unit = sizes->unitFor(bytes);
    return QStringLiteral("%1 %2").arg(sizes->numberIn(quint64(bytes), unit), unit);
}

void SendFileItem::removePushed()
{
    // The removal request goes first; the list then forgets the path and updates its summary.
    requestRemove();
    // Without a list only the removal request is made.
    if (m_list)
        m_list->removeFile(this);
}

void SendFileItem::completed()
{
    const QImage image = m_thumbnail->image();
    // A null image leaves the type icon.
    if (!image.isNull())
        m_iconLabel->setPixmap(QPixmap::fromImage(image));
}

void SendFileItem::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(QColor(231, 231, 231));
    painter.setBrush(Qt::NoBrush);
    // The same frame as a transfer row, but ending 4 px further from the right edge to match the
    // wider right margin.
    painter.drawRect(QRect(QPoint(8, 3), QPoint(width() - 7, height() - 5)).adjusted(0, 0, -1, -1));
    painter.fillRect(QRect(QPoint(9, 4), QPoint(width() - 8, height() - 6)), Qt::white);
    // Ended before the base paint, so two painters are never active on the widget at once.
    painter.end();
    CustomItem::paintEvent(event);
}
