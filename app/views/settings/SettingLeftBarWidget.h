#pragma once

#include "ToggleButtonManager.h"

#include <QWidget>

class QPushButton;

// The settings dialog's page bar: one button per page, the page shown last
// in the selected look. Clicks go to the dialog's page slots.
class SettingLeftBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingLeftBarWidget(QWidget* parent);
    ~SettingLeftBarWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* makeButton(const QString& caption, bool selected, const char* name);

    QPushButton* m_personalButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_personalSelectedButton = nullptr;
    QPushButton* m_aboutSelectedButton = nullptr;
    QPushButton* m_settingsSelectedButton = nullptr;
    ToggleButtonManager m_toggles;
};
