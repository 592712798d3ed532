/*
 * Builds the "Profile && Account" settings page: a picture thumbnail, a profile name field and an
 * account section with the user id, the password field, an error line and a delete-account button,
 * all placed in one grid. Every edit to either field clears the error line and emits changed(),
 * which the constructor forwards to the parent's changed() slot when the parent has one. The
 * password field is compared with m_savedPassword to tell whether the user typed a new password,
 * and markPasswordSaved() moves that baseline after a successful change. Picture state is kept by
 * ProfileThumbWidget and reached through the thumb methods. The account section is shown or hidden
 * as a block by showAccount() whenever the log-in state may have changed.
 */
#include "SettingPersonalWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "DeleteUserWidget.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "ProfileThumbWidget.h"
#include "SettingLooks.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// Character limits passed to QLineEdit::setMaxLength, so the profile field accepts at most 127
// characters and the password field at most 60.
constexpr int ProfileNameLength = 127;
constexpr int PasswordLength = 60;

} // namespace

SettingPersonalWidget::SettingPersonalWidget(QWidget* parent) : QWidget(parent)
{
    LogInOutManager* account = LogInOutManager::instance();
    // Read once here and used only at the end, because showAccount() touches every account widget
    // and they must all exist first.
    const bool loggedIn = account->isLogIn();

    QLabel* profileHeading = SettingLooks::heading(tr("Device Profile"), this);
    QLabel* profileCaption = SettingLooks::smallCaption(tr("Profile Name"), this);
    profileCaption->setContentsMargins(0, 0, 0, 0);
    // QLineEdit gets its text in its constructor, before makeEdit connects textChanged, so the
    // stored profile name does not count as an edit.
    m_profileEdit = makeEdit(GlobalConfig::instance()->getProfile(), ProfileNameLength, "profile");

    m_thumbWidget = new ProfileThumbWidget(this);

    m_separator = SettingLooks::separator(this);
    m_separator->setObjectName(QStringLiteral("separator"));

    m_accountHeading = SettingLooks::heading(tr("Account"), this);
    m_userIdCaption = SettingLooks::smallCaption(tr("User ID"), this);
    // The 26 px left margin indents the account captions under their heading, while the profile
    // caption keeps none.
    m_userIdCaption->setContentsMargins(26, 0, 0, 0);
    m_userIdLabel = new QLabel(account->userId(), this);
    m_userIdLabel->setObjectName(QStringLiteral("userId"));
    // Plain text, so a user id containing markup characters is shown exactly as it is.
    m_userIdLabel->setTextFormat(Qt::PlainText);
    m_userIdLabel->setStyleSheet(QStringLiteral("QLabel {color: #000000;}"));
    m_userIdLabel->setFixedHeight(35);
    m_userIdLabel->setFont(CustomFont(10.0).font());
    m_passwordCaption = SettingLooks::smallCaption(tr("Password"), this);
    m_passwordCaption->setContentsMargins(26, 0, 0, 0);
    // Baseline for isPasswordEdited(), taken before the field is filled so the two start out
    // equal.
    m_savedPassword = account->password();
    m_passwordEdit = makeEdit(m_savedPassword, PasswordLength, "password");
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel {color : rgb(255, 93, 72); }"));
    m_errorLabel->setFont(CustomFont(10.0).font());

    m_deleteButton = new CustomButton(this);
    m_deleteButton->setObjectName(QStringLiteral("deleteAccount"));
    const QColor grey(QStringLiteral("#929292"));
    m_deleteButton->setTextPixmaps(tr("Delete Your Account"), CustomFont(10.0, true).font(), grey,
                                   grey, grey, Qt::AlignCenter, 0);
    m_deleteButton->setHandCursor(true);
    connect(m_deleteButton, &QPushButton::clicked, this, &SettingPersonalWidget::delUserPushed);

    // Column 0 holds the thumbnail and the account captions, column 1 is a fixed 14 px gap, and
    // only column 2, which holds the fields, stretches.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(30, 20, 15, 15);
    grid->setSpacing(13);
    grid->setAlignment(Qt::AlignTop);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 1);
    grid->addWidget(profileHeading, 0, 0, 1, 3);
    grid->addItem(new QSpacerItem(0, 8), 1, 0, 1, 2);
    // The thumbnail spans rows 2 to 5, so the profile caption and field in rows 3 and 4 sit beside
    // it.
    grid->addWidget(m_thumbWidget, 2, 0, 4, 1);
    // A zero-height spacer whose only job is to give column 1 its 14 px width.
    grid->addItem(new QSpacerItem(14, 0), 0, 1);
    grid->addWidget(profileCaption, 3, 2, Qt::AlignLeft);
    grid->addWidget(m_profileEdit, 4, 2, Qt::AlignLeft);
    // The spacers in rows 6 and 8 keep a 10 px gap above and below the separator.
    grid->addItem(new QSpacerItem(0, 10), 6, 0, 1, 2);
    grid->addWidget(m_separator, 7, 0, 1, 3);
    grid->addItem(new QSpacerItem(0, 10), 8, 0, 1, 2);
    grid->addWidget(m_accountHeading, 9, 0, 1, 3);
    grid->addWidget(m_userIdCaption, 10, 0);
    grid->addWidget(m_userIdLabel, 10, 2, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_passwordCaption, 11, 0);
    grid->addWidget(m_passwordEdit, 11, 2, Qt::AlignLeft);
    grid->addWidget(m_errorLabel, 12, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(m_deleteButton->wrapInHBoxLayout(Qt::Alignment()), 13, 2, Qt::AlignLeft);

    showAccount(loggedIn);

    // A string-based connect, because the parent's type is not known here; with no such slot the
    // signal is simply left unconnected.
    if (parent && parent->metaObject()->indexOfSlot("changed()") >= 0)
        connect(this, SIGNAL(changed()), parent, SLOT(changed()));
}

SettingPersonalWidget::~SettingPersonalWidget() = default;

// Every field made here shares one look, a fixed 200 x 35 size and the same change handling
// through textChanged().
QLineEdit* SettingPersonalWidget::makeEdit(const QString& text, int maxLength, const char* name)
{
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setStyleSheet(QStringLiteral(
        "border-style: solid; border-width:1px; border-color: #c3c3c3; color: #929292;"));
    edit->setFixedSize(200, 35);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setMaxLength(maxLength);
    edit->setFont(CustomFont(9.0).font());
    connect(edit, &QLineEdit::textChanged, this, &SettingPersonalWidget::textChanged);
    return edit;
}

void SettingPersonalWidget::showAccount(bool loggedIn)
{
    // The six account widgets follow the log-in state together.
    for (QWidget* part :
         {static_cast<QWidget*>(m_deleteButton), static_cast<QWidget*>(m_passwordEdit),
          static_cast<QWidget*>(m_userIdLabel), static_cast<QWidget*>(m_userIdCaption),
          static_cast<QWidget*>(m_passwordCaption), static_cast<QWidget*>(m_accountHeading)})
        part->setVisible(loggedIn);
    // The rule keeps its place either way.
    m_separator->setStyleSheet(QString::fromLatin1(loggedIn ? SettingLooks::SeparatorStyle
                                                            : SettingLooks::HiddenSeparatorStyle));
}

QString SettingPersonalWidget::profileName() const
{
    return m_profileEdit ? m_profileEdit->text() : QString();
}

QString SettingPersonalWidget::password() const
{
    return m_passwordEdit ? m_passwordEdit->text() : QString();
}

// For example, with "abc" saved, typing "abcd" gives true, and typing back to "abc" gives false
// again.
bool SettingPersonalWidget::isPasswordEdited() const
{
    return password() != m_savedPassword;
}

void SettingPersonalWidget::markPasswordSaved()
{
    // Called after the service accepted the new password, so a later Apply does not send it a
    // second time.
    m_savedPassword = password();
}

void SettingPersonalWidget::setErrorText(const QString& text)
{
    if (m_errorLabel)
        m_errorLabel->setText(text);
}

QString SettingPersonalWidget::errorText() const
{
    return m_errorLabel ? m_errorLabel->text() : QString();
}

bool SettingPersonalWidget::isThumbChanged() const
{
    return m_thumbWidget && m_thumbWidget->isChanged();
}

void SettingPersonalWidget::resetThumbChanged()
{
    if (m_thumbWidget)
        m_thumbWidget->resetChanged();
}

QPixmap SettingPersonalWidget::thumb() const
{
    return m_thumbWidget ? m_thumbWidget->thumb() : QPixmap();
}

bool SettingPersonalWidget::applyThumb()
{
    // A pending flag with no usable picture is cleared here, so isThumbChanged() stops reporting
    // it.
    if (!isThumbChanged() || thumb().isNull()) {
        resetThumbChanged();
        return false;
    }
    m_thumbWidget->applyChange();
    return true;
}

// Connected to both fields, so editing either one clears any message left by the last validation.
void SettingPersonalWidget::textChanged(const QString&)
{
    if (m_errorLabel)
        m_errorLabel->clear();
    emit changed();
}

void SettingPersonalWidget::delUserPushed()
{
    // The deletion dialog runs its own loop, in which this page may go and
    // take the dialog along.
    QPointer<SettingPersonalWidget> self(this);
    // If the page went during exec(), the function returns early; delete on a QPointer whose
    // object is already gone deletes nothing.
    QPointer<DeleteUserWidget> dialog = new DeleteUserWidget(this);
    dialog->exec();
    if (!self)
        return;
    delete dialog;
    // Deleting the account may have logged the user out, so the account section is recomputed from
    // the current state.
    showAccount(LogInOutManager::instance()->isLogIn());
}

void SettingPersonalWidget::paintEvent(QPaintEvent* event)
{
    // Paints the whole page white before the base class and the children draw on top.
    SettingLooks::fillBackground(this, Qt::white);
    QWidget::paintEvent(event);
}
