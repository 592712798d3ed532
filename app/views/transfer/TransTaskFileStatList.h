#pragma once

#include "CustomList.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QTimer>

// One row per file of a running transfer, below its card. The rows are
// data rows, added on the first expansion a few hundred per event-loop pass:
// a row holds a widget only while it is in view, so a transfer of ten
// thousand files holds a handful of widgets, and a row that comes into view
// shows the newest state of its file. The list follows the file in progress
// until the user scrolls, a few times a second, and gives every file its end
// state when the transfer ends.
class TransTaskFileStatList : public CustomList
{
    Q_OBJECT

public:
    TransTaskFileStatList(const TransTaskType& type, const TransFileStateList& files,
                          QWidget* parent);
    ~TransTaskFileStatList() override;

    void expand();
    void collapse();
    bool isCollapsed() const { return height() == 0; }

    void updateState(const TransFileState& state);
    void setAllStates(int statusCode);
    void setCanceled(bool canceled) { m_canceled = canceled; }
    TransFileStateList fileStateList() const { return m_states; }
    // States waiting for their row: none, since a row takes the newest state
    // of its file when it is built.
    int pendingCount() const { return 0; }
    // Rows that hold a widget now.
    int builtRowCount() const { return dataRowWidgets().size(); }

public slots:
    void updateListAsync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    CustomItem* makeRowWidget(int row) override;
    void reuseRowWidget(CustomItem* widget, int row) override;

private slots:
    void followFileInProgress();

private:
    // Adds the next rows of fill run number run, unless a newer run began.
    void addRows(int run);

    TransTaskType m_type;
    TransFileStateList m_states;
    bool m_canceled = false;
    bool m_userScrolled = false;
    int m_autoScrollRow = 0;
    bool m_built = false;
    int m_fillRun = 0;
    // The rows are added once the list has been drawn.
    bool m_fillAfterPaint = false;
    QTimer m_follow;
};
