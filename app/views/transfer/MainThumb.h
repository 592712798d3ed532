#pragma once

#include "TransFileStateList.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QLabel;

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

private:
    void build();
    void compose(const QImage& base);
    QImage composeOne(const QImage& base, int marker, int alpha) const;
    void refresh();

    QLabel* m_label;
    QByteArray m_thumbnail;
    int m_fileCount = 0;
    bool m_hasThumbnail = false;
    int m_lastExamined = -1;
    QImage m_collapsed, m_expandedImage, m_collapsedHovered, m_expandedHovered;
    bool m_expanded = false;
    bool m_hovered = false;
};
