#pragma once

#include "TransTaskType.h"

#include <QWidget>

class CustomButton;

// The buttons of a transfer card: "Open Folder" for receives, "Pause" for all.
class BottomBarTransTask : public QWidget
{
    Q_OBJECT

public:
    BottomBarTransTask(const TransTaskType& type, QWidget* parent);

    CustomButton* pauseButton() const { return m_pause; }
    // Null for sends.
    CustomButton* openFolderButton() const { return m_openFolder; }

signals:
    void sendSigCancel(bool force);

public slots:
    void openFolderPushed();
    void cancelPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomButton* m_pause;
    CustomButton* m_openFolder = nullptr;
};
