/*
 * Runs one modal dialog, created on first use and kept as a singleton, for logging in or signing
 * up with an e-mail address and a password. The controls of both modes sit in one layout, and
 * setMode shows one set, hides the other and refills the fields. Logging in validates the fields,
 * disables the controls and hands the credentials to LogInOutManager; the result comes back later
 * through recvLogState. Signing up first runs a blocking registration and, when it succeeds, goes
 * on to the same log-in. A successful log-in stores or drops the saved account according to the
 * "Remember Account" box, then closes the dialog.
 */
#include "LoginPopUpWidget.h"

#include "ButtonStyles.h"
#include "CustomButton.h"
#include "CustomClipBoardLabel.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "RegUserTaskWidget.h"

#include <platform/Launcher.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Registration statuses of the service.
constexpr int UserIdExists = 522;
constexpr int InvalidUserId = 524;
constexpr int InvalidPassword = 525;

// checkFields refuses any shorter password before a request is sent, so a 7-character password
// never reaches the service.
constexpr int MinPasswordLength = 8;
// Both fields cut typed or pasted text at 60 characters.
constexpr int FieldMaxLength = 60;

// Builds a fixed-height field with 10-pixel inner margins on the left and right; the style sheet
// is given as Latin-1 text.
QLineEdit* makeField(const QString& placeholder, const char* style, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(46);
    field->setMaxLength(FieldMaxLength);
    field->setTextMargins(10, 0, 10, 0);
    field->setStyleSheet(QString::fromLatin1(style));
    field->setFont(CustomFont(12).font());
    return field;
}

CustomButton* makeActionButton(const QString& text, QWidget* parent)
{
    auto* button = new CustomButton(text, parent);
    button->setFixedHeight(40);
    button->setFont(CustomFont(12).font());
    button->setHandCursor(true);
    button->setStyleSheet(QString::fromLatin1(ButtonStyles::Orange));
    // Return in a field is the field's: the address moves on to the
    // password, the password logs in or signs up. No button is the dialog's
    // default.
    button->setAutoDefault(false);
    return button;
}

// Link buttons take no focus, so they stay out of the Tab chain that eventFilter routes between
// the fields and the action button.
CustomButton* makeLinkButton(const QString& text, QWidget* parent)
{
    auto* button = new CustomButton(text, parent);
    button->setStyleSheet(QString::fromLatin1(ButtonStyles::Link));
    button->setFont(CustomFont(10, true).font());
    button->setFocusPolicy(Qt::NoFocus);
    button->setHandCursor(true);
    return button;
}

} // namespace

LoginPopUpWidget* LoginPopUpWidget::s_instance = nullptr;

// The parent is used only on the first call; later calls return the existing dialog and ignore
// their argument.
LoginPopUpWidget* LoginPopUpWidget::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new LoginPopUpWidget(parent);
    return s_instance;
}

void LoginPopUpWidget::deleteInstance()
{
    // The destructor also clears s_instance, so the pointer is reset however the dialog is
    // deleted.
    delete s_instance;
    s_instance = nullptr;
}

LoginPopUpWidget::LoginPopUpWidget(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setFixedSize(300, 415);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_logo = new QLabel(this);
    m_logo->setPixmap(QPixmap(QStringLiteral(":/resource/common/img_top_login.png")));
    m_logo->setAlignment(Qt::AlignCenter);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    // Plain text, so a message is shown literally and never read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("QLabel {color : rgb(255, 93, 72); }"));
    m_error->setFont(CustomFont(10).font());
    m_error->setFixedHeight(25);

    m_userName = makeField(tr("Email Address"),
                           "QLineEdit { border : 1px solid #C2C2C2; color:#9a9a9a; }", this);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_password =
        makeField(tr("Password"), "QLineEdit { border : 1px solid #C2C2C2; color:#9a9a9a;}", this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);

    m_remember = new QCheckBox(tr("Remember Account"), this);
    m_remember->setObjectName(QStringLiteral("remember"));
    m_remember->setChecked(true);
    m_remember->setFocusPolicy(Qt::NoFocus);
    m_remember->setFont(CustomFont(10).font());
    m_remember->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #9a9a9a; }"
        "QCheckBox::indicator:checked { image: url(:resource/setting/checkbox_checked.png); }"
        "QCheckBox::indicator:unchecked { image: url(:resource/setting/checkbox_off.png); }"));

    m_agree = new QLabel(tr("By Signing Up, You Agree To the"), this);
    m_agree->setStyleSheet(QStringLiteral("QLabel { color: #9a9a9a; }"));
    m_agree->setFont(CustomFont(10).font());

    m_terms = new CustomClipBoardLabel(this);
    m_terms->setText(tr("Terms Of Service & Privacy Policy"));
    m_terms->setStyleSheet(QStringLiteral("QLabel { color: #ff5d48; }"));
    m_terms->setFont(CustomFont(10, true).font());
    m_terms->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_terms, &CustomClipBoardLabel::clickClipBoard, this, &LoginPopUpWidget::clickPrivacy);

    m_login = makeActionButton(tr("Login"), this);
    m_login->setObjectName(QStringLiteral("login"));
    m_signUp = makeActionButton(tr("Sign Up"), this);
    m_signUp->setObjectName(QStringLiteral("signUp"));
    m_forgot = makeLinkButton(tr("Forgot Your Password?"), this);
    m_forgot->setObjectName(QStringLiteral("forgot"));
    m_modeLogin = makeLinkButton(tr("Login"), this);
    m_modeLogin->setObjectName(QStringLiteral("modeLogin"));
    m_modeSignUp = makeLinkButton(tr("Create Account"), this);
    m_modeSignUp->setObjectName(QStringLiteral("modeSignUp"));

    // Once added to the layout, the spacer belongs to that layout; setMode resizes it to 30 pixels
    // in log-in mode and 10 in sign-up mode.
    m_gap = new QSpacerItem(0, 30, QSizePolicy::Minimum, QSizePolicy::Fixed);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setAlignment(Qt::AlignTop);
    outer->addWidget(m_logo, 0, Qt::AlignHCenter);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(15, 0, 15, 0);
    column->setSpacing(0);
    column->addWidget(m_error);
    column->addWidget(m_userName);
    column->addSpacing(4);
    column->addWidget(m_password);
    // Each of the three lines gets its own row, pushed left by a trailing stretch; setMode hides
    // the rows that do not belong to the current mode.
    for (QWidget* line : {static_cast<QWidget*>(m_remember), static_cast<QWidget*>(m_agree),
                          static_cast<QWidget*>(m_terms)}) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 0);
        row->addWidget(line);
        row->addStretch();
        column->addLayout(row);
    }
    column->addItem(m_gap);
    column->addWidget(m_login);
    column->addWidget(m_signUp);
    outer->addLayout(column);
    outer->addStretch();

    auto* bottom = new QGridLayout;
    bottom->setContentsMargins(15, 0, 15, 5);
    bottom->addWidget(m_forgot, 0, 0, Qt::AlignLeft);
    bottom->addWidget(m_modeLogin, 0, 1, Qt::AlignRight);
    // Both mode links share cell (0, 1), and setMode always shows exactly one of them, so they
    // never overlap on screen.
    bottom->addWidget(m_modeSignUp, 0, 1, Qt::AlignRight);
    outer->addLayout(bottom);

    connect(m_login, &QPushButton::clicked, this, &LoginPopUpWidget::loginPushed);
    connect(m_signUp, &QPushButton::clicked, this, &LoginPopUpWidget::signPushed);
    connect(m_forgot, &QPushButton::clicked, this, &LoginPopUpWidget::resetPasswordPushed);
    connect(m_modeLogin, &QPushButton::clicked, this, &LoginPopUpWidget::modeLoginPushed);
    connect(m_modeSignUp, &QPushButton::clicked, this, &LoginPopUpWidget::modeSignPushed);
    connect(m_userName, &QLineEdit::returnPressed, this, &LoginPopUpWidget::returnPressOnUserName);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginPopUpWidget::returnPressOnPassword);
    connect(m_userName, &QLineEdit::textChanged, this, &LoginPopUpWidget::textChanged);
    connect(m_password, &QLineEdit::textChanged, this, &LoginPopUpWidget::textChanged);
    // The connection lasts as long as the dialog; recvLogState drops any state that arrives while
    // the dialog is hidden.
    connect(LogInOutManager::instance(), &LogInOutManager::sendLogState, this,
            &LoginPopUpWidget::recvLogState);
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QShortcut::activated, this, &LoginPopUpWidget::recvSigClose);

    // Keys pressed on the two fields and the two action buttons pass through eventFilter first,
    // which handles Tab and Return there.
    for (QObject* watched : {static_cast<QObject*>(m_userName), static_cast<QObject*>(m_password),
                             static_cast<QObject*>(m_login), static_cast<QObject*>(m_signUp)})
        watched->installEventFilter(this);

    // Leaves the dialog in the same state reset produces; the remember box is already checked at
    // this point.
    setControlsEnabled(true);
    setMode(Mode::LogIn);
}

LoginPopUpWidget::~LoginPopUpWidget()
{
    // Clears the singleton only when it points to this dialog.
    if (s_instance == this)
        s_instance = nullptr;
}

void LoginPopUpWidget::reset()
{
    m_remember->setChecked(true);
    setControlsEnabled(true);
    setMode(Mode::LogIn);
}

QString LoginPopUpWidget::errorText() const
{
    return m_error->text();
}

bool LoginPopUpWidget::checkFields()
{
    // The address check only requires a non-empty text containing '@', so "a@" passes. The address
    // is checked before the password, and the first failure sets its message and stops.
    if (m_userName->text().isEmpty() || !m_userName->text().contains(QLatin1Char('@'))) {
        m_error->setText(tr("Enter A Valid Email Format"));
        return false;
    }
    if (m_password->text().size() < MinPasswordLength) {
        m_error->setText(tr("Password Is At Least 8 Characters"));
        return false;
    }
    return true;
}

void LoginPopUpWidget::setControlsEnabled(bool enabled)
{
    // The forgot-password link is not in this list, so it stays clickable while a request is
    // pending.
    for (QWidget* control :
         {static_cast<QWidget*>(m_userName), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_signUp),
          static_cast<QWidget*>(m_modeLogin), static_cast<QWidget*>(m_modeSignUp),
          static_cast<QWidget*>(m_remember)})
        control->setEnabled(enabled);
}

void LoginPopUpWidget::rememberAddress()
{
    // An unchecked box stores an empty string, which resetFields treats as "no address".
    GlobalConfig::instance()->setLastUserPutName(m_remember->isChecked() ? m_userName->text()
                                                                         : QString());
}

// The account is kept on disk for the automatic log-in only when the user
// asked to be remembered; otherwise no password is written, and an account
// stored earlier is dropped so that the next start does not log in as
// someone else.
void LoginPopUpWidget::storeAccount()
{
    // Checked again so that nothing is written from fields that fail validation; the error label
    // is set on failure.
    if (!checkFields())
        return;
    GlobalConfig* config = GlobalConfig::instance();
    if (m_remember->isChecked()) {
        config->setUserId(m_userName->text());
        config->setUserPassword(m_password->text());
    } else {
        config->removeUserId();
        config->removeUserPassword();
    }
}

void LoginPopUpWidget::loginPushed()
{
    // Order: validate, disable the controls so a second click cannot send again, save the address,
    // then send. The reply arrives through recvLogState.
    if (!checkFields())
        return;
    setControlsEnabled(false);
    rememberAddress();
    LogInOutManager::instance()->logIn(m_userName->text(), m_password->text());
}

void LoginPopUpWidget::signPushed()
{
    if (!checkFields())
        return;
    setControlsEnabled(false);
    rememberAddress();

    // The wait runs a nested event loop, in which the dialog may be closed
    // and deleted.
    QPointer<LoginPopUpWidget> self(this);
    // Per the comment above, regUser waits in a nested event loop. The QPointer check that follows
    // stops any use of members after the dialog has been deleted.
    RegUserTaskWidget registration;
    const bool created = registration.regUser(m_userName->text(), m_password->text());
    if (!self)
        return;
    // On success the account is stored, and loginPushed disables the controls again and starts the
    // log-in. The controls then stay disabled until recvLogState re-enables them.
    if (created) {
        storeAccount();
        loginPushed();
        return;
    }
    // Maps the service's registration statuses to messages; any other code shows the generic
    // message. Afterwards the controls are re-enabled so the user can correct the fields.
    switch (registration.errorCode()) {
    case UserIdExists:
        m_error->setText(tr("Your Email Already Exists"));
        break;
    case InvalidUserId:
        m_error->setText(tr("Enter A Valid Email Format"));
        break;
    case InvalidPassword:
        m_error->setText(tr("Password Is At Least 8 Characters"));
        break;
    default:
        m_error->setText(tr("Invalid User Name"));
        break;
    }
    setControlsEnabled(true);
}

void LoginPopUpWidget::resetPasswordPushed()
{
    // The address is built by appending a fixed path to the configured web-site URL.
    Platform::Launcher::current().openUrl(QUrl(QString::fromLatin1(GlobalConfig::WebSiteUrl) +
                                               QStringLiteral("/web/user/password/reset")));
}

void LoginPopUpWidget::clickPrivacy()
{
    Platform::Launcher::current().openUrl(
        QUrl(QString::fromLatin1(GlobalConfig::WebSiteUrl) + QStringLiteral("/terms")));
}

void LoginPopUpWidget::returnPressOnUserName()
{
    // Queued for the next turn of the event loop, with m_password as the context object, so the
    // call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_password, [this] { m_password->setFocus(); });
}

void LoginPopUpWidget::returnPressOnPassword()
{
    // Return in the password field triggers the action of the current mode, which is the one whose
    // button is visible.
    if (m_mode == Mode::LogIn)
        loginPushed();
    else
        signPushed();
}

void LoginPopUpWidget::modeLoginPushed()
{
    setMode(Mode::LogIn);
}

void LoginPopUpWidget::modeSignPushed()
{
    setMode(Mode::SignUp);
}

void LoginPopUpWidget::recvLogState(bool logged)
{
    // A log-in state sent while the dialog is hidden neither stores the account nor touches the
    // fields.
    if (!isVisible())
        return;
    if (logged) {
        storeAccount();
        close();
    } else {
        m_error->setText(tr("Incorrect Email Or Password"));
    }
    // Re-enabled on both outcomes; on success the dialog has already been closed.
    setControlsEnabled(true);
}

void LoginPopUpWidget::textChanged(const QString&)
{
    // Any edit to either field clears the message, including the setText calls in resetFields.
    m_error->clear();
}

void LoginPopUpWidget::recvSigClose()
{
    close();
}

void LoginPopUpWidget::setMode(Mode mode)
{
    m_mode = mode;
    const bool logIn = (mode == Mode::LogIn);
    // In log-in mode: the Login button, the create-account link, the remember box and
    // forgot-password are shown. In sign-up mode: the Sign Up button, the login link, the
    // agreement line and the terms link.
    m_login->setVisible(logIn);
    m_signUp->setVisible(!logIn);
    m_modeLogin->setVisible(!logIn);
    m_modeSignUp->setVisible(logIn);
    m_remember->setVisible(logIn);
    m_agree->setVisible(!logIn);
    m_terms->setVisible(!logIn);
    m_forgot->setVisible(logIn);
    m_gap->changeSize(0, logIn ? 30 : 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Resizing a spacer does not trigger a relayout by itself, so the layout is invalidated; the
    // check covers a dialog that has no layout.
    if (layout())
        layout()->invalidate();
    // Every mode change empties the password and reloads the remembered address.
    resetFields();
}

void LoginPopUpWidget::resetFields()
{
    m_userName->clear();
    m_userName->setPlaceholderText(tr("Email Address"));
    const QString last = GlobalConfig::instance()->getLastUserPutName();
    if (!last.isEmpty())
        m_userName->setText(last);
    m_password->clear();
    m_password->setPlaceholderText(tr("Password"));
    m_error->clear();
}

bool LoginPopUpWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool isReturn = (key == Qt::Key_Return || key == Qt::Key_Enter);
    // Tab moves from the address to the password, and from the password to whichever action button
    // is visible. Return on a focused action button triggers that button's action. Returning true
    // consumes the key; any other key goes on to the normal handling.
    if (key == Qt::Key_Tab && watched == m_userName) {
        m_password->setFocus();
        return true;
    }
    if (key == Qt::Key_Tab && watched == m_password) {
        (m_mode == Mode::LogIn ? m_login : m_signUp)->setFocus();
        return true;
    }
    if (isReturn && watched == m_login) {
        loginPushed();
        return true;
    }
    if (isReturn && watched == m_signUp) {
        signPushed();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LoginPopUpWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Paints a white background under the child widgets.
    painter.fillRect(rect(), Qt::white);
    QDialog::paintEvent(event);
}
