/*
 * Runs the proxy credentials dialog as one shared instance. showProxyAuth either hooks a caller's
 * slots to the dialog already waiting in s_current, or builds a new one, runs it modally and
 * queues its deletion. The constructor builds the form in code, then fills and styles it, and the
 * buttons reach their slots through their object names. Submit writes the user name and password
 * to GlobalConfig before accepting, so the receivers' accepted slots read the new values. Cancel
 * and closing only reject.
 */
#include "AuthDialog.h"

#include "ButtonStyles.h"
#include "CustomFont.h"
#include "GlobalConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// FieldHeight is applied twice: first as a minimum in setupForm, then as the fixed height in
// styleLineEdit, which wins because initUi runs afterwards.
constexpr int FieldHeight = 46;
constexpr int FieldMaxLength = 60;

const char* const FieldStyle = "QLineEdit { border : 1px solid #C2C2C2; color:#9a9a9a; }";

const char* const OrangeButtonStyle = ButtonStyles::Orange;

} // namespace

// A guarded pointer: it falls to null by itself if the open dialog is deleted, for instance
// together with its parent.
QPointer<AuthDialog> AuthDialog::s_current;

AuthDialog::AuthDialog(QWidget* parent) : QDialog(parent)
{
    // setupForm must run first, because initUi and the shortcut below use the widgets it creates.
    setupForm();
    initUi();
    // As every other dialog of the program: Ctrl+W closes (here: a refusal,
    // as closing by the frame is), no context help.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W"), QKeySequence::NativeText),
                                   this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QDialog::close);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

AuthDialog::~AuthDialog() = default;

AuthDialog* AuthDialog::current()
{
    return s_current;
}

// The form: the description above both fields, the buttons at the bottom
// right. Its widgets carry the object names that connect the slots.
void AuthDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AuthDialog"));
    resize(400, 270);
    QFont dialogFont = font();
    dialogFont.setPointSize(12);
    setFont(dialogFont);
    setStyleSheet(QString());
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(16, 16, 16, 16);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(16);
    outer->addLayout(column);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    m_editUserName = new QLineEdit(this);
    m_editUserName->setObjectName(QStringLiteral("editUserName"));
    m_editUserName->setMinimumHeight(FieldHeight);
    m_editUserName->setStyleSheet(QString::fromLatin1(FieldStyle));
    column->addWidget(m_editUserName);

    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editPassword->setMinimumHeight(FieldHeight);
    m_editPassword->setStyleSheet(QString::fromLatin1(FieldStyle));
    m_editPassword->setEchoMode(QLineEdit::Password);
    column->addWidget(m_editPassword);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonSubmit = new QPushButton(this);
    m_buttonSubmit->setObjectName(QStringLiteral("buttonSubmit"));
    m_buttonCancel = new QPushButton(this);
    m_buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    for (QPushButton* button : {m_buttonSubmit, m_buttonCancel}) {
        button->setMinimumSize(110, 40);
        button->setStyleSheet(QString::fromLatin1(OrangeButtonStyle));
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    // Connects on_buttonSubmit_clicked and on_buttonCancel_clicked by the object names set above.
    // A renamed button leaves its slot unconnected, and nothing fails at compile time.
    QMetaObject::connectSlotsByName(this);
}

void AuthDialog::initUi()
{
    m_label->setText(tr("Proxy Auth Description"));
    m_buttonCancel->setText(tr("Cancel"));
    m_buttonSubmit->setText(tr("Submit"));
    // styleLineEdit runs before the fields are filled, so the 60-character limit already applies
    // to the stored values: a longer one is shown, and submitted again, cut to 60 characters.
    styleLineEdit(m_editUserName);
    styleLineEdit(m_editPassword);
    // The fields are prefilled with the stored credentials, so Submit without edits stores the
    // same values again.
    m_editUserName->setText(GlobalConfig::instance()->getProxyUsername());
    m_editPassword->setText(GlobalConfig::instance()->getProxyPassword());
}

void AuthDialog::styleLineEdit(QLineEdit* edit)
{
    edit->setFixedHeight(FieldHeight);
    edit->setMaxLength(FieldMaxLength);
    edit->setTextMargins(10, 0, 10, 0);
    edit->setStyleSheet(QString::fromLatin1(FieldStyle));
    edit->setFont(CustomFont(12).font());
}

void AuthDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // White is painted before the base painting, whatever the palette says.
    painter.fillRect(rect(), Qt::white);
    painter.end();
    QDialog::paintEvent(event);
}

void AuthDialog::on_buttonSubmit_clicked()
{
    // Both values are stored before accept(), so the receivers' slotProxyAuthAccepted, which runs
    // from accepted(), already sees them.
    GlobalConfig::instance()->setProxyUsername(m_editUserName->text());
    GlobalConfig::instance()->setProxyPassword(m_editPassword->text());
    accept();
}

void AuthDialog::on_buttonCancel_clicked()
{
    reject();
}

void AuthDialog::attach(AuthDialog* dialog, QObject* receiver)
{
    // These connections are string-based, so the receiver's slots are looked up by name only at
    // run time, and a receiver without them never hears the answer. Each call adds one more
    // connection: a receiver attached twice gets the answer twice.
    connect(dialog, SIGNAL(accepted()), receiver, SLOT(slotProxyAuthAccepted()));
    connect(dialog, SIGNAL(rejected()), receiver, SLOT(slotProxyAuthRejected()));
}

void AuthDialog::showProxyAuth(QWidget* parent, QObject* receiver)
{
    // Another call is still inside exec's nested loop. This caller only joins that dialog's answer
    // and returns at once, before any answer has come.
    if (s_current) {
        attach(s_current, receiver);
        return;
    }
    // Deleted by the event loop once exec has returned (deleteLater below),
    // never inside exec or its own signals.
    QPointer<AuthDialog> dialog = new AuthDialog(parent);
    // Blocks input to every window, not only the parent, which is null when the call comes from
    // AuthDialogPrompt.
    dialog->setWindowModality(Qt::ApplicationModal);
    s_current = dialog;
    // An answered dialog takes no more waiting tasks: a refusal after the
    // answer opens a new one.
    connect(dialog.data(), &QDialog::finished, dialog.data(), [] { s_current = nullptr; });
    attach(dialog, receiver);
    // exec runs a nested event loop until the dialog finishes. Further refusals handled inside
    // that loop take the branch above.
    dialog->exec();
    // The nested loop may have seen the dialog deleted (its parent went away).
    if (s_current == dialog)
        s_current = nullptr;
    if (dialog)
        dialog->deleteLater();
}
