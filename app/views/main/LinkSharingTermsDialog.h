#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The partner cloud's terms for a link-sharing download: the text in a
// word-wrapped label and one button, "Accept". Only that button accepts the
// dialog; closing it any other way is no consent.
class LinkSharingTermsDialog : public QDialog
{
    Q_OBJECT

public:
    LinkSharingTermsDialog(QWidget* parent, const QString& terms);
    ~LinkSharingTermsDialog() override;

    QLabel* textLabel() const { return m_text; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    QLabel* m_text;
    QPushButton* m_accept;
};
