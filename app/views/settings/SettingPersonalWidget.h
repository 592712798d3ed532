#pragma once

#include <QPixmap>
#include <QWidget>

class CustomButton;
class ProfileThumbWidget;
class QLabel;
class QLineEdit;

// The "Profile && Account" page of the settings dialog: the device's profile
// name and picture and, while a user is logged in, the account's user id,
// its password and the way to delete it. The dialog validates and stores
// what the page shows.
class SettingPersonalWidget : public QWidget
{
    Q_OBJECT

public:
    // Connects changed() to the parent's changed() slot.
    explicit SettingPersonalWidget(QWidget* parent);
    ~SettingPersonalWidget() override;

    QString profileName() const;
    QString password() const;
    // Whether the password field differs from what it held when the page was
    // built or the password was last changed.
    bool isPasswordEdited() const;
    // The field's text is now the account's password.
    void markPasswordSaved();
    void setErrorText(const QString& text);
    QString errorText() const;

    bool isThumbChanged() const;
    void resetThumbChanged();
    QPixmap thumb() const;
    // Stores and uploads a newly chosen picture; false when there was none.
    bool applyThumb();

signals:
    void changed();

public slots:
    void textChanged(const QString& text);
    void delUserPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* makeEdit(const QString& text, int maxLength, const char* name);
    void showAccount(bool loggedIn);

    QLineEdit* m_profileEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_userIdLabel = nullptr;
    QLabel* m_userIdCaption = nullptr;
    QLabel* m_passwordCaption = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_accountHeading = nullptr;
    CustomButton* m_deleteButton = nullptr;
    ProfileThumbWidget* m_thumbWidget = nullptr;
    QWidget* m_separator = nullptr;
    QString m_savedPassword;
};
