#pragma once

#include "TransFileStateList.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

template <typename T> class QFutureWatcher;

// The 60 x 60 picture of a transfer: the first complete image file, or the
// generic file icon, darkened, with "+N" while the file list is collapsed and
// a bar picture while it is open. A click toggles the card's file list.
// Complete files whose names say image are read at once; the others are
// looked into on a pool thread, so that thousands of them cost the GUI
// thread nothing.
class MainThumb : public QWidget
{
    Q_OBJECT

public:
    // Live form.
    MainThumb(const TransFileStateList& files, QWidget* parent);
    // Fixed form, from a stored thumbnail (may be empty).
    MainThumb(int fileCount, const QByteArray& thumbnail, QWidget* parent);

    ~MainThumb() override;

    void update(const TransFileStateList& files);
    // Waits until every complete file handed to update has been looked at,
    // so that thumbnail() is final for them.
    void settle();
    // The end of a transfer: a few files left to look at are looked at here;
    // a longer rest is left to the pool, and searchEnded() follows once it
    // has been looked at.
    void finish();
    // Whether every complete file handed to update has been looked at (or a
    // picture found), so that thumbnail() is final for them.
    bool isSettled() const;
    // PNG of at most 60 x 60, empty when none.
    QByteArray thumbnail() const { return m_thumbnail; }
    bool isExpanded() const { return m_expanded; }
    QImage shownImage() const;

signals:
    void expand();
    // The search that kept the picture from being final has ended.
    void searchEnded();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void searchFinished();

private:
    // The complete files whose names name no image format, looked into in
    // order on a pool thread until one is an image.
    struct Search
    {
        QStringList paths;
        std::atomic<bool> cancelled{false};
        QByteArray png;
    };

    void startSearch();
    // The files no search has looked at yet, a running search's included;
    // that search is stopped.
    QStringList takeUnsearched();
    void stopSearch();
    void setSource(const QByteArray& thumbnail);
    QPixmap shownPixmap() const;
    // The picture as it stands now, composed on first use after a change.
    const QPixmap& shown() const;
    QImage base() const;
    void refresh();

    QByteArray m_thumbnail;
    // What the composed pictures are built from, as their shared cache
    // knows it: many cards show the same picture.
    QString m_sourceKey;
    mutable QPixmap m_shown;
    mutable bool m_shownStale = true;
    int m_fileCount = 0;
    bool m_hasThumbnail = false;
    int m_lastExamined = -1;
    bool m_expanded = false;
    bool m_hovered = false;
    QStringList m_unsearched;
    std::shared_ptr<Search> m_search;
    QFutureWatcher<void>* m_searchWatcher;
};
