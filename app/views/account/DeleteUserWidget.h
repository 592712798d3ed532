#pragma once

#include <QDialog>

class CustomButton;
class QLabel;
class QLineEdit;

// Deletes the user account after the user typed its current password; on
// success the program is logged out and forgets the stored account.
class DeleteUserWidget : public QDialog
{
    Q_OBJECT

public:
    explicit DeleteUserWidget(QWidget* parent);

    QString errorText() const;

public slots:
    void confirmPushed();
    void textChanged(const QString& text);
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);
    void recvSigClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_password;
    QLabel* m_error;
    CustomButton* m_confirm;
    int m_lastError = 0;
};
