#include "MainThumb.h"

#include "CustomFont.h"
#include "FileThumbProvider.h"
#include "ImageLoader.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int Side = 60;
}

MainThumb::MainThumb(const TransFileStateList& files, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_fileCount(files.count())
{
    build();
    update(files);
}

MainThumb::MainThumb(int fileCount, const QByteArray& thumbnail, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_fileCount(fileCount)
{
    if (!thumbnail.isEmpty()) {
        m_thumbnail = thumbnail;
        m_hasThumbnail = true;
    }
    build();
}

void MainThumb::build()
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    setFixedSize(Side, Side);
    QImage base;
    if (m_hasThumbnail)
        base.loadFromData(m_thumbnail);
    if (base.isNull())
        base = FileThumbProvider::instance()->fileIcon(true).toImage().scaled(
            Side, Side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    compose(base);
}

void MainThumb::compose(const QImage& base)
{
    m_collapsed = composeOne(base, m_fileCount, 125);
    m_expandedImage = composeOne(base, -1, 125);
    m_collapsedHovered = composeOne(base, m_fileCount, 76);
    m_expandedHovered = composeOne(base, -1, 76);
    refresh();
}

QImage MainThumb::composeOne(const QImage& base, int marker, int alpha) const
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

QImage MainThumb::shownImage() const
{
    if (m_expanded)
        return m_hovered ? m_expandedHovered : m_expandedImage;
    return m_hovered ? m_collapsedHovered : m_collapsed;
}

void MainThumb::refresh()
{
    m_label->setPixmap(QPixmap::fromImage(shownImage()));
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
        QBuffer buffer(&m_thumbnail);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        compose(loader.image());
        m_hasThumbnail = true;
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
