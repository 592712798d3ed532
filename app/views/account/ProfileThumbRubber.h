#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

// The square selection frame of the profile picture's crop dialog: it lies
// over the darkened picture, shows the selected part bright, moves with the
// mouse inside the picture and resizes with its corner grips, never past 200
// pixels or the picture.
class ProfileThumbRubber : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxSide = 200;

    // parent is the picture label; source the picture at full resolution.
    ProfileThumbRubber(const QPixmap& source, QWidget* parent);

    const QPixmap& source() const { return m_source; }
    // The part of the source under the frame, at the source's resolution.
    QRect sourceRect() const;
    QPixmap croppedPixmap() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int largestSide(int width, int height) const;

    QPixmap m_source;
    QPoint m_last;
};
