#pragma once

#include <QDialog>

class QCheckBox;
class QPaintEvent;

// The question whether to let the program through the firewall, with the
// "Don't show me this again" box. The caller runs exec() and reads the answer.
class AllowFirewallWidget : public QDialog
{
    Q_OBJECT

public:
    explicit AllowFirewallWidget(QWidget* parent);
    ~AllowFirewallWidget() override;

    bool isDontShowChecked() const;
    bool isYesPushed() const { return m_allowChosen; }
    // Whether "Yes" or "No" was pressed (not Escape or a closed window).
    bool isAnswered() const { return m_answered; }

public slots:
    void yesPushed();
    void noPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();

    QCheckBox* m_dontShow = nullptr;
    bool m_allowChosen = false;
    bool m_answered = false;
};
