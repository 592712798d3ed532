#pragma once

#include "CustomItem.h"
#include "TransFileState.h"
#include "TransTaskType.h"

#include <QColor>
#include <QDateTime>

class CustomLabel;
class QLabel;
class QProgressBar;
class ThumbnailLoader;

// One file of a running or finished transfer: its type picture (the image
// itself once the file is complete), name, a progress bar with the sizes and
// a state text. A left click opens the file.
class FileStatItem : public CustomItem
{
    Q_OBJECT

public:
    // End states given when a transfer ends, besides TransFileState's 1 to 5.
    enum EndState
    {
        CancelledByPeer = 6,
        CancelledByUser = 7,
        Failed = 8,
    };

    FileStatItem(const TransTaskType& type, const TransFileState& state, QWidget* parent);
    ~FileStatItem() override;

    // Stores the state; while bytes move (2 and 3) the display follows at most
    // once per AppDelays::FileRowRefresh, every other state at once.
    void setState(const TransFileState& state);
    // Shows another file of the same transfer as a row made for state would:
    // a list reuses the widgets of the rows that leave its view.
    void showFile(const TransFileState& state);
    TransFileState state() const { return m_state; }

    CustomLabel* nameLabel() const { return m_nameLabel; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }
    bool isThumbnailShown() const { return m_thumbnailShown; }

    // "Canceled" for 6 and 7, "Failed" for every number outside 0 to 7.
    static QString stateText(int state);
    // The progress colour of a transfer type, shared by the card's total bar.
    static QColor chunkColour(int type);

public slots:
    void completed();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // All its bytes are in place (an empty file: once it is done).
    static bool isComplete(const TransFileState& state);
    void updateProgress();
    // The bar's look while bytes are still to come, or once they all came.
    void setBarLook(bool complete);
    void startThumbnail();

    TransTaskType m_type;
    TransFileState m_state;
    QDateTime m_lastRefresh;
    ThumbnailLoader* m_thumbnail;
    bool m_thumbnailShown = false;
    bool m_barComplete = false;
    QString m_iconSuffix;
    QLabel* m_iconLabel;
    CustomLabel* m_nameLabel;
    QProgressBar* m_progressBar;
    QLabel* m_stateLabel;
};
