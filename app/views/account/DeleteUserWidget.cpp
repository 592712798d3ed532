/*
 * Modal dialog that confirms deletion of the account. It shows a warning, the list of what gets
 * deleted and a password box, and it enables Confirm only while the box holds text. Confirm
 * compares the typed password with the current log-in's password. On a match it hands an
 * unregister request to the task manager and passes the dialog along. The error slot stores a code
 * that the finish slot reads to pick its message, so an error has to be reported before the
 * finish. On success the finish slot logs out, clears the stored account and closes.
 */
#include "DeleteUserWidget.h"

#include "ButtonStyles.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "LoginPopUpWidget.h"
#include "ParamUnregUser.h"
#include "TaskManager.h"

#include <velkaro/runtime/BaseTask.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QString shortest(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

DeleteUserWidget::DeleteUserWidget(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    // Removes the title-bar help button that Qt dialogs can show by default.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // With auto-fill on, the Window colour of the palette paints the whole dialog white behind the
    // layout.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setFixedWidth(300);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);

    auto* title = new QLabel(tr("Delete Your Account"), this);
    title->setFont(CustomFont(12).font());
    column->addWidget(title);

    auto* explanation = new QLabel(
        tr("You really don't want to use this great ID anymore? This makes us sad but we'll hold "
           "back the tears and help.\n\nIf you terminate this account, all of the information "
           "listed below will be deleted and will be unrecoverable from this point forward."),
        this);
    explanation->setWordWrap(true);
    explanation->setFont(CustomFont(11).font());
    explanation->setStyleSheet(QStringLiteral("QLabel { color: #929292; }"));
    // 276 is the dialog's fixed 300 less the 12-pixel left and right margins.
    explanation->setFixedWidth(276);
    column->addWidget(explanation);
    column->addSpacing(10);

    const double factor = CustomFont::dpiFontFactor();
    // The five arg strings fill %1 to %5 in order. The point sizes are scaled by the DPI factor,
    // and the translated texts are HTML-escaped so that markup characters in a translation show as
    // written.
    auto* list = new QLabel(
        QStringLiteral("<span style='font-size:%1pt; color:#000000;'>%3</span><br>"
                       "<span style='font-size:%2pt; color:#929292;'>%4<br>%5</span>")
            .arg(shortest(12 * factor), shortest(10 * factor), tr("Delete List").toHtmlEscaped(),
                 tr("- My Profile(Email Address, Profile Picture)").toHtmlEscaped(),
                 tr("- My Device List").toHtmlEscaped()),
        this);
    list->setTextFormat(Qt::RichText);
    list->setWordWrap(true);
    list->setStyleSheet(QStringLiteral(
        "background-color: #f0f0f0; border: 0px; border-radius: 4px; padding: 5px;"));
    column->addWidget(list);
    column->addSpacing(10);

    auto* prompt = new QLabel(tr("Please Enter Your Password To Confirm"), this);
    prompt->setFont(CustomFont(11).font());
    column->addWidget(prompt);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setPlaceholderText(tr("Original Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(60);
    m_password->setTextMargins(10, 0, 10, 0);
    m_password->setFont(CustomFont(11).font());
    m_password->setFixedHeight(44);
    m_password->setStyleSheet(
        QStringLiteral("background-color:#FFFFFF; border-style: solid; border-width:1px; "
                       "border-color: #c2c2c2; color: #000000;"));
    column->addWidget(m_password);

    m_error = new QLabel(this);
    // Plain text, so an error message is never read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #ff5d48; }"));
    m_error->setFont(CustomFont(10).font());
    column->addWidget(m_error);

    m_confirm = new CustomButton(tr("Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setFixedSize(110, 40);
    m_confirm->setFont(CustomFont(12).font());
    m_confirm->setHandCursor(true);
    m_confirm->setStyleSheet(QString::fromLatin1(ButtonStyles::Grey));
    // Stays disabled until textChanged sees a non-empty password.
    m_confirm->setEnabled(false);
    column->addWidget(m_confirm, 0, Qt::AlignRight);

    // The height is fixed only after every widget is in the layout: the layout's preferred height
    // plus 30.
    setFixedHeight(column->sizeHint().height() + 30);

    connect(m_password, &QLineEdit::textChanged, this, &DeleteUserWidget::textChanged);
    connect(m_confirm, &QPushButton::clicked, this, &DeleteUserWidget::confirmPushed);
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QShortcut::activated, this, &DeleteUserWidget::recvSigClose);
}

QString DeleteUserWidget::errorText() const
{
    return m_error->text();
}

void DeleteUserWidget::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject, and so close, on Escape. Ignoring the key keeps the dialog open and
    // lets the event go on to the parent.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DeleteUserWidget::textChanged(const QString& text)
{
    m_confirm->setEnabled(!text.isEmpty());
    // Any edit also clears the previous error message.
    m_error->clear();
}

void DeleteUserWidget::confirmPushed()
{
    // The password of the current log-in: the stored one exists only for a
    // remembered account.
    const QString current = LogInOutManager::instance()->password();
    // An empty current password rejects every input, so no request is sent without one.
    if (current.isEmpty() || m_password->text() != current) {
        m_error->setText(tr("Input Incorrect Password"));
        return;
    }
    // Passed by address for the call only; per ParamBase, anything that keeps a request takes its
    // own clone.
    const ParamUnregUser request;
    TaskManager::instance()->addTask(&request, this);
}

void DeleteUserWidget::recvSigError(const int& state)
{
    // Kept only for recvSigFinish, which reads it to tell a network failure apart from other
    // errors.
    m_lastError = state;
}

void DeleteUserWidget::recvSigFinish(const int& state)
{
    if (state == Velkaro::BaseTask::FINISHED_SUCCESS) {
        // Once the service has deleted the account, the session ends and the stored id, password
        // and last user name are cleared before the login pop-up is reset and the dialog closes.
        LogInOutManager::instance()->forceLogOut();
        GlobalConfig* config = GlobalConfig::instance();
        config->removeUserId();
        config->removeUserPassword();
        config->setLastUserPutName(QString());
        LoginPopUpWidget::instance()->reset();
        close();
        return;
    }
    // Only FINISHED_ERROR together with a stored network error shows Network Error; every other
    // failure shows Unknown Error.
    if (state == Velkaro::BaseTask::FINISHED_ERROR &&
        m_lastError == Velkaro::BaseTask::ERROR_SERVER_NETWORK)
        m_error->setText(tr("Network Error"));
    else
        m_error->setText(tr("Unknown Error"));
}

void DeleteUserWidget::recvSigClose()
{
    close();
}
