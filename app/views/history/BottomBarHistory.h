#pragma once

#include "HistoryInfo.h"

#include <QWidget>

class CustomButton;
class ReceivedBar;
class ResumeBar;

// The foot of a history card: "Open Folder" for what was received, and the
// state bar that resumes an unfinished transfer or tells whether a pushed key
// was received.
class BottomBarHistory : public QWidget
{
    Q_OBJECT

public:
    BottomBarHistory(const HistoryInfo& info, QWidget* parent);

    CustomButton* openFolderButton() const { return m_openFolder; }
    ResumeBar* resumeBar() const { return m_resumeBar; }
    ReceivedBar* receivedBar() const { return m_receivedBar; }

public slots:
    void openFolderPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_historyId;
    QString m_recvPath;
    CustomButton* m_openFolder = nullptr;
    ResumeBar* m_resumeBar = nullptr;
    ReceivedBar* m_receivedBar = nullptr;
};
