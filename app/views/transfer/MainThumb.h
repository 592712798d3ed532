#pragma once

#include "TransFileStateList.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// The 60 x 60 picture of a transfer: the first complete image file, or the
// generic file icon, darkened, with "+N" while the file list is collapsed and
// a bar picture while it is open. A click toggles the card's file list.
class MainThumb : public QWidget
{
    Q_OBJECT

public:
    // Live form.
    MainThumb(const TransFileStateList& files, QWidget* parent);
    // Fixed form, from a stored thumbnail (may be empty).
    MainThumb(int fileCount, const QByteArray& thumbnail, QWidget* parent);

    void update(const TransFileStateList& files);
    // PNG of at most 60 x 60, empty when none.
    QByteArray thumbnail() const { return m_thumbnail; }
    bool isExpanded() const { return m_expanded; }
    QImage shownImage() const;

signals:
    void expand();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setSource(const QByteArray& thumbnail);
    QPixmap shownPixmap() const;
    QImage base() const;
    void refresh();

    QByteArray m_thumbnail;
    // What the composed pictures are built from, as their shared cache
    // knows it: many cards show the same picture.
    QString m_sourceKey;
    QPixmap m_shown;
    int m_fileCount = 0;
    bool m_hasThumbnail = false;
    int m_lastExamined = -1;
    bool m_expanded = false;
    bool m_hovered = false;
};
