#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The partner cloud's terms for a link-sharing download, as the Input Key
// dialog shows them: the text in a word-wrapped label and one button,
// "Accept". Only that button accepts the dialog; closing it any other way is
// no consent.
class ReceiveTermsDialog : public QDialog
{
    Q_OBJECT

public:
    ReceiveTermsDialog(QWidget* parent, const QString& terms);
    ~ReceiveTermsDialog() override;

    QLabel* textLabel() const { return m_text; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    QLabel* m_text;
    QPushButton* m_accept;
};
