#pragma once

#include "HistoryInfo.h"

#include <QWidget>

class BottomBarHistory;
class CustomLoadingLabel;
class HistoryFileStatList;
class MiddleBarHistory;
class TopBarHistory;

// The card of a history entry: header, body, file list and foot, with a
// waiting animation over the body while a resumed transfer is starting.
class LoadHistoryCoreItem : public QWidget
{
    Q_OBJECT

public:
    LoadHistoryCoreItem(const HistoryInfo& info, QWidget* parent);

    void setLoading(bool on);
    bool isLoading() const;
    // Whether the card holds anything the user started or opened: a resend
    // or resume under way, or its file list.
    bool isInUse() const;

    TopBarHistory* topBar() const { return m_topBar; }
    MiddleBarHistory* middleBar() const { return m_middleBar; }
    // Made on first use: most cards are never opened, and a list is heavy.
    HistoryFileStatList* fileList();
    BottomBarHistory* bottomBar() const { return m_bottomBar; }

public slots:
    void expand();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomLoadingLabel* m_loadingLabel = nullptr;
    class QHBoxLayout* m_cover;
    class QVBoxLayout* m_body;
    int m_historyId;
    HistoryFileStatList* m_fileList = nullptr;
    BottomBarHistory* m_bottomBar;
    TopBarHistory* m_topBar;
    MiddleBarHistory* m_middleBar;
};
