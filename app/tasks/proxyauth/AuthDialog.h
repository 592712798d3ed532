#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the proxy's user name and password after a proxy refused a task.
// One dialog at a time: every task whose proxy refuses it while the dialog is
// open waits for the same answer. "Submit" stores both values (PROXY_USERNAME,
// PROXY_PASSWORD) and the waiting tasks run again; "Cancel" (or closing the
// window) stores nothing and the waiting tasks end the program.
class AuthDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AuthDialog(QWidget* parent = nullptr);
    ~AuthDialog() override;

    // The dialog waiting for its answer, or null.
    static AuthDialog* current();

    // Connects the dialog's answer to the receiver's slotProxyAuthAccepted()
    // and slotProxyAuthRejected(): the open dialog's, or a new one's, which
    // then runs modally until answered and is deleted from the event loop
    // afterwards.
    static void showProxyAuth(QWidget* parent, QObject* receiver);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void on_buttonSubmit_clicked();
    void on_buttonCancel_clicked();

private:
    void setupForm();
    void initUi();
    static void styleLineEdit(QLineEdit* edit);
    static void attach(AuthDialog* dialog, QObject* receiver);

    QLabel* m_label = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_buttonSubmit = nullptr;
    QPushButton* m_buttonCancel = nullptr;

    static QPointer<AuthDialog> s_current;
};
