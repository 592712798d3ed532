#pragma once

#include "CustomList.h"
#include "TransFileStateList.h"

// One row per file of a history entry, below its card: read from the
// database on the first expansion and grown five rows at a time as the user
// scrolls to its end. The rows are data rows: only those in view hold a
// widget, however far the user scrolled.
class HistoryFileStatList : public CustomList
{
    Q_OBJECT

public:
    HistoryFileStatList(int historyId, QWidget* parent);

    void expand();
    void collapse();
    bool isCollapsed() const { return height() == 0; }
    bool isLoaded() const { return m_loaded; }
    int fileCount() const { return m_files.count(); }

public slots:
    void recvScrollMoved(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    CustomItem* makeRowWidget(int row) override;
    void reuseRowWidget(CustomItem* widget, int row) override;

private:
    void loadMore();

    int m_historyId;
    TransFileStateList m_files;
    bool m_loaded = false;
};
