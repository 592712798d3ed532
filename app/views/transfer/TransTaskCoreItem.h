#pragma once

#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QWidget>

class BottomBarTransTask;
class CustomLoadingLabel;
class QHBoxLayout;
class MiddleBarTransTask;
class TopBarTransTask;
class TransTaskFileStatList;

// The card of a running transfer: title, totals and picture, the file list
// that the picture opens, and the buttons; covered by a loading animation
// once the transfer has ended.
class TransTaskCoreItem : public QWidget
{
    Q_OBJECT

public:
    TransTaskCoreItem(const TransTaskType& type, const TransFileStateList& files, QWidget* parent);

    void setFileState(const TransFileState& state);
    void setAllFileStates(const int& statusCode);
    void setCanceled(bool canceled);
    void setKey(const QString& text);
    QByteArray thumbnail() const;
    TransFileStateList fileStateList() const;

    TopBarTransTask* topBar() const { return m_top; }
    MiddleBarTransTask* middleBar() const { return m_middle; }
    TransTaskFileStatList* fileList() const { return m_files; }
    BottomBarTransTask* bottomBar() const { return m_bottom; }
    bool isLoadingShown() const;

public slots:
    void expand();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TopBarTransTask* m_top;
    MiddleBarTransTask* m_middle;
    TransTaskFileStatList* m_files;
    BottomBarTransTask* m_bottom;
    QHBoxLayout* m_overlay;
    CustomLoadingLabel* m_loading = nullptr;
    QElapsedTimer m_lastRefresh;
};
