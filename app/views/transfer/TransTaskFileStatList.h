#pragma once

#include "CustomList.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

// One row per file of a running transfer, below its card. The rows are built
// on the first expansion, one per event-loop pass; updates for rows not built
// yet wait in a queue. It follows the file in progress until the user scrolls
// and gives every file its end state when the transfer ends.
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
    int pendingCount() const { return m_pending.count(); }

public slots:
    void updateListAsync();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void flushPending(bool all);
    void scrollToRow(int row);
    void setRowState(int row, const TransFileState& state);
    static TransFileState withId(const TransFileState& state, const QString& id);

    TransTaskType m_type;
    TransFileStateList m_states;
    TransFileStateList m_pending;
    bool m_canceled = false;
    bool m_userScrolled = false;
    int m_autoScrollRow = 0;
    bool m_built = false;
    // Set by the destructor: a build loop inside processEvents must stop.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
