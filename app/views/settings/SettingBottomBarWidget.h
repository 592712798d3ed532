#pragma once

#include <QWidget>

// The settings dialog's OK / Cancel / Apply bar. Apply starts disabled;
// the buttons go to the dialog's okPushed(), cancelPushed() and applyPushed().
class SettingBottomBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingBottomBarWidget(QWidget* parent);
    ~SettingBottomBarWidget() override;

    void setApplyEnabled(bool enabled);
    bool isApplyEnabled() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_applyButton = nullptr;
};
