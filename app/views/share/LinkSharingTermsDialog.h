#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The partner's link-sharing terms with an "Accept" button. "Accept" ends it
// accepted, the window's close button rejected; whoever opened it records
// the consent. The terms come from the partner's server and are shown as
// plain text.
class LinkSharingTermsDialog : public QDialog
{
    Q_OBJECT

public:
    LinkSharingTermsDialog(QWidget* parent, const QString& terms);
    ~LinkSharingTermsDialog() override;

    QLabel* termsLabel() const { return m_terms; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    QLabel* m_terms;
    QPushButton* m_accept;
};
