#pragma once

#include <QDialog>

class CustomButton;
class CustomClipBoardLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpacerItem;

// The account dialog: log in with an e-mail address and a password, or
// create an account with them and be logged in at once. The log-in itself
// runs through LogInOutManager; the dialog waits for its sendLogState.
class LoginPopUpWidget : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        LogIn,
        SignUp
    };

    static LoginPopUpWidget* instance(QWidget* parent = nullptr);
    static void deleteInstance();
    ~LoginPopUpWidget() override;

    // Ticks "Remember Account", enables the controls, log-in mode, fresh fields.
    void reset();

    Mode mode() const { return m_mode; }
    QString errorText() const;

public slots:
    void loginPushed();
    void signPushed();
    void resetPasswordPushed();
    void returnPressOnUserName();
    void returnPressOnPassword();
    void modeLoginPushed();
    void modeSignPushed();
    void recvLogState(bool logged);
    void clickPrivacy();
    void textChanged(const QString& text);
    void recvSigClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit LoginPopUpWidget(QWidget* parent);

    bool checkFields();
    void setControlsEnabled(bool enabled);
    void rememberAddress();
    void storeAccount();
    void setMode(Mode mode);
    void resetFields();

    Mode m_mode = Mode::LogIn;
    QLabel* m_logo;
    QLabel* m_error;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    QLabel* m_agree;
    CustomClipBoardLabel* m_terms;
    QSpacerItem* m_gap;
    CustomButton* m_login;
    CustomButton* m_signUp;
    CustomButton* m_forgot;
    CustomButton* m_modeLogin;
    CustomButton* m_modeSignUp;

    static LoginPopUpWidget* s_instance;
};
