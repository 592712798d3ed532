/*
 * Provides a square selection frame placed as a child of the picture label. The constructor
 * centres the largest square that fits the label, capped at MaxSide. resizeEvent pulls any grip
 * resize back to a square, and dragging moves the frame only while it stays inside the label.
 * sourceRect scales the frame's position and size from label coordinates to source pixels, and
 * both painting and croppedPixmap use it.
 */
#include "ProfileThumbRubber.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>

#include <algorithm>

namespace {

// Each grip is 10 by 10 and drawn with the given picture. The child label shows the picture while
// letting mouse events through to the grip.
QSizeGrip* cornerGrip(QWidget* frame, const char* picture)
{
    auto* grip = new QSizeGrip(frame);
    grip->setFixedSize(10, 10);
    grip->setStyleSheet(
        QStringLiteral("QSizeGrip { background: transparent; image: url(%1); }").arg(picture));
    // The style draws a grip's picture in one corner only; this one shows in
    // all four and leaves the mouse to the grip.
    auto* mark = new QLabel(grip);
    mark->setPixmap(QPixmap(QString::fromLatin1(picture)));
    mark->setFixedSize(10, 10);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    return grip;
}

} // namespace

ProfileThumbRubber::ProfileThumbRubber(const QPixmap& source, QWidget* parent)
    : QWidget(parent, Qt::SubWindow), m_source(source)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->addWidget(cornerGrip(this, ":/resource/setting/lefttop.png"), 0, 0,
                    Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(cornerGrip(this, ":/resource/setting/righttop.png"), 0, 1,
                    Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(cornerGrip(this, ":/resource/setting/leftbottom.png"), 1, 0,
                    Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(cornerGrip(this, ":/resource/setting/rightbottom.png"), 1, 1,
                    Qt::AlignRight | Qt::AlignBottom);

    // Example: a 280×187 label gives side min(280, 187, 200, 280, 187) = 187, so the frame is
    // placed at ((280 - 187) / 2, 0) = (46, 0). The division is integer division.
    const int labelWidth = parent ? parent->width() : 0;
    const int labelHeight = parent ? parent->height() : 0;
    const int side = largestSide(labelWidth, labelHeight);
    setGeometry((labelWidth - side) / 2, (labelHeight - side) / 2, side, side);
}

int ProfileThumbRubber::largestSide(int width, int height) const
{
    const QWidget* label = parentWidget();
    const int labelWidth = label ? label->width() : width;
    const int labelHeight = label ? label->height() : height;
    // The side is the smallest of the label's width and height, MaxSide, and the requested width
    // and height; without a parent, only the requested values and MaxSide count.
    return std::min({labelWidth, labelHeight, int(MaxSide), width, height});
}

void ProfileThumbRubber::resizeEvent(QResizeEvent* event)
{
    // Back to a square that fits; this resize comes round once more, unchanged.
    const int side = largestSide(width(), height());
    // A grip dragged to 150×120 is resized to 120×120. The second resize event finds the size
    // already square and does nothing.
    if (size() != QSize(side, side))
        resize(side, side);
    QWidget::resizeEvent(event);
}

void ProfileThumbRubber::mousePressEvent(QMouseEvent* event)
{
    // The press position is global, so later moves are measured in screen coordinates.
    if (event->button() == Qt::LeftButton)
        m_last = event->globalPos();
    QWidget::mousePressEvent(event);
}

void ProfileThumbRubber::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint now = event->globalPos();
    // The frame moves only when the whole new rectangle lies inside the label. m_last advances
    // either way, so the mouse movement made while blocked is dropped.
    const QRect moved(pos() + (now - m_last), size());
    // Against an edge the frame stays; the mouse's way back moves it at once.
    if (parentWidget() && parentWidget()->rect().contains(moved))
        move(moved.topLeft());
    m_last = now;
    update();
}

QRect ProfileThumbRubber::sourceRect() const
{
    const QWidget* label = parentWidget();
    if (!label || label->width() <= 0 || label->height() <= 0 || m_source.isNull())
        return QRect();
    // Each axis is scaled separately. Example: a 1200×800 source in a 280×187 label, with the
    // frame at (46, 0) and side 187, gives QRect(197, 0, 801, 800).
    const double sx = double(m_source.width()) / label->width();
    const double sy = double(m_source.height()) / label->height();
    return QRect(int(x() * sx), int(y() * sy), int(width() * sx), int(height() * sy));
}

QPixmap ProfileThumbRubber::croppedPixmap() const
{
    const QRect part = sourceRect();
    // An empty rectangle gives a null pixmap.
    return part.isEmpty() ? QPixmap() : m_source.copy(part);
}

void ProfileThumbRubber::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect part = sourceRect();
    if (!part.isEmpty()) {
        // The selected source part is scaled back down to the frame's size and drawn undarkened
        // over the label's darkened picture.
        const QPixmap bright =
            m_source.copy(part).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(0, 0, bright);
    }
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // A white dotted border, inset by 1 pixel.
    painter.drawRect(1, 1, width() - 3, height() - 3);
}
