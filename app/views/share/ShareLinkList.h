#pragma once

#include "CustomList.h"
#include "TransFileStateList.h"

#include <QDateTime>

class ShareLinkItem;
class TransTaskItem;

// The popover's list: earlier share links, oldest at the top, and below
// them the running share-link uploads. Earlier links are read a page at a
// time, newest first; scrolling to the top reads the next older page.
class ShareLinkList : public CustomList
{
    Q_OBJECT

public:
    static constexpr int PageSize = 20;

    explicit ShareLinkList(QWidget* parent);
    ~ShareLinkList() override;

    // The newest page, when nothing was read yet.
    void loadFirstPage();
    // The next older page; false when there was none.
    bool loadNextPage();

    TransTaskItem* addTransTask(const TransFileStateList& files);
    void addHistoryItem(int mainId);
    bool isTransferring() const;
    void stopAllTransfers();
    // Removes the earlier links; running uploads stay.
    void clearHistory();

    QList<ShareLinkItem*> historyItems() const;
    QList<TransTaskItem*> transItems() const;

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void scrolled(int value);

private:
    // The row below the last earlier link.
    int historyEnd() const;
    void showRow(int row);
    int firstVisibleRow() const;
    void fitRow(CustomItem* row);

    bool m_loaded = false;
    bool m_exhausted = false;
};
