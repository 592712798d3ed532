#pragma once

#include "CustomList.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QTimer>

#include <map>
#include <utility>

class FileStatItem;

// One row per file of a running transfer, below its card. The rows are laid
// out on the first expansion, a few hundred per event-loop pass, but a row
// gets its widget only while it is on screen or next to it: a transfer of
// ten thousand files holds a handful of widgets. A row built later shows
// the newest state of its file. The list follows the file in progress until
// the user scrolls, a few times a second, and gives every file its end state
// when the transfer ends.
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
    int builtRowCount() const { return int(m_rowWidgets.size()); }

public slots:
    void updateListAsync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Only the rows around the view hold widgets, however long the list.
    std::vector<int> widgetRows() const override;

private slots:
    // Gives the rows on screen (and one on each side) their widgets and
    // takes them from every other row.
    void showVisibleRows();
    void followFileInProgress();

private:
    // Adds the next rows of fill run number run, unless a newer run began.
    void addRows(int run);
    FileStatItem* rowWidget(int row) const;
    // The rows on screen and one on each side; an empty range while the
    // list is closed or has no rows yet.
    std::pair<int, int> visibleRows() const;
    // Gives the first row on screen that has none its widget; whether more
    // such rows remain.
    bool buildNextVisibleRow();
    void buildRow(int row);
    // Gives row the widget that another row let go of.
    void reuseRow(int row, FileStatItem* widget);

    TransTaskType m_type;
    TransFileStateList m_states;
    bool m_canceled = false;
    bool m_userScrolled = false;
    int m_autoScrollRow = 0;
    bool m_built = false;
    // The height of a row, known once the first row's widget exists.
    int m_rowHeight = 0;
    int m_fillRun = 0;
    // Rows are still being added.
    bool m_filling = false;
    // The rows are added once the list has been drawn.
    bool m_fillAfterPaint = false;
    std::map<int, FileStatItem*> m_rowWidgets;
    QTimer m_follow;
};
