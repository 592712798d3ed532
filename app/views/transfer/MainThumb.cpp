#include "MainThumb.h"

#include "CustomFont.h"
#include "FileThumbProvider.h"
#include "ImageLoader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>
#include <QPixmapCache>

namespace {
constexpr int Side = 60;
constexpr int Alpha = 125;
constexpr int HoveredAlpha = 76;
const char* const IconSource = "icon";

QImage composeOne(const QImage& base, int marker, int alpha)
{
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QImage fitted = base.scaled(Side, Side, Qt::KeepAspectRatio, Qt::FastTransformation);
    painter.drawImage((Side - fitted.width()) / 2, (Side - fitted.height()) / 2, fitted);
    painter.fillRect(image.rect(), QColor(0, 0, 0, alpha));
    if (marker > 0) {
        painter.setPen(Qt::white);
        painter.setFont(CustomFont(15).font());
        const QString text =
            marker == 1 ? QStringLiteral("+") : QStringLiteral("+") + QString::number(marker - 1);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    } else if (marker < 0) {
        const QImage bar(QStringLiteral(":/resource/common/photo_wbar.png"));
        painter.drawImage((Side - bar.width()) / 2, (Side - bar.height()) / 2, bar);
    }
    return image;
}

} // namespace

MainThumb::MainThumb(const TransFileStateList& files, QWidget* parent)
    : QWidget(parent), m_fileCount(files.count())
{
    setFixedSize(Side, Side);
    setSource(QByteArray());
    update(files);
}

MainThumb::MainThumb(int fileCount, const QByteArray& thumbnail, QWidget* parent)
    : QWidget(parent), m_fileCount(fileCount)
{
    setFixedSize(Side, Side);
    setSource(thumbnail);
}

void MainThumb::setSource(const QByteArray& thumbnail)
{
    m_thumbnail = thumbnail;
    m_hasThumbnail = !thumbnail.isEmpty();
    m_sourceKey = m_hasThumbnail
                      ? QString::fromLatin1(
                            QCryptographicHash::hash(thumbnail, QCryptographicHash::Sha1).toHex())
                      : QString::fromLatin1(IconSource);
    refresh();
}

QImage MainThumb::base() const
{
    QImage image;
    if (m_hasThumbnail)
        image.loadFromData(m_thumbnail);
    if (image.isNull())
        image = FileThumbProvider::instance()->fileIcon(true).toImage().scaled(
            Side, Side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

QPixmap MainThumb::shownPixmap() const
{
    const int marker = m_expanded ? -1 : m_fileCount;
    const int alpha = m_hovered ? HoveredAlpha : Alpha;
    const QString key =
        QStringLiteral("MainThumb:%1:%2:%3").arg(m_sourceKey).arg(marker).arg(alpha);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(composeOne(base(), marker, alpha));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QImage MainThumb::shownImage() const
{
    return m_shown.toImage();
}

void MainThumb::refresh()
{
    m_shown = shownPixmap();
    QWidget::update();
}

void MainThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2, m_shown);
}

void MainThumb::update(const TransFileStateList& files)
{
    if (m_hasThumbnail)
        return;
    for (int i = m_lastExamined + 1; i < files.count(); ++i) {
        if (files.at(i).state() != TransFileState::Done)
            continue;
        m_lastExamined = i;
        const ImageLoader loader(files.at(i).filePath());
        if (loader.isNull())
            continue;
        const QImage image =
            loader.scaledImage(Side, Side, Qt::KeepAspectRatio, Qt::FastTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        setSource(png);
        return;
    }
}

void MainThumb::enterEvent(QEvent* event)
{
    m_hovered = true;
    setCursor(Qt::PointingHandCursor);
    refresh();
    QWidget::enterEvent(event);
}

void MainThumb::leaveEvent(QEvent* event)
{
    m_hovered = false;
    setCursor(Qt::ArrowCursor);
    refresh();
    QWidget::leaveEvent(event);
}

void MainThumb::mouseReleaseEvent(QMouseEvent*)
{
    if (m_fileCount == 0)
        return;
    emit expand();
    m_expanded = !m_expanded;
    refresh();
}
