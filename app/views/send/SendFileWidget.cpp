/*
 * Builds and runs the dialog in which files are gathered and sent, either by key or pushed to a
 * known device. The list unit's changeItemCount enables Send only while entries exist and no add
 * is running. Send disables the inputs, has the unit collect files aside, then send() checks the
 * limit and either hands the files to WaitRecverWidget and closes, or starts a push through the
 * installed SendStarter, whose sender later calls beginTrans, endTrans or error. The dialog
 * deletes itself on close, so code that runs after a modal popup or an outside call checks a
 * QPointer before touching members.
 */
#include "SendFileWidget.h"

#include "CustomButton.h"
#include "CustomClippedPixmap.h"
#include "CustomFont.h"
#include "CustomLoadingLabel.h"
#include "CustomPopUpWidget.h"
#include "DeviceIconProvider.h"
#include "PeerDevDao.h"
#include "SendFileAdder.h"
#include "SendFileListUnit.h"
#include "SendStarter.h"
#include "TransFileStateList.h"
#include "WaitRecverWidget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const char* const kCancelStyle =
    "QPushButton{color:#ffffff; background-color:#dbdbdb; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#cfcfcf;}"
    "QPushButton:hover{color:#ffffff; background-color:#afafaf; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#a6a6a6;}";
const char* const kSendStyle =
    "QPushButton{color:#ffffff; background-color:#ff5d48; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#e33f2a;}"
    "QPushButton:hover{color:#ffffff; background-color:#cc2e1a; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#af2311;}"
    "QPushButton:disabled{color:#ffffff; background-color:#ededed; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#e6e6e6;}";
const char* const kCommentStyle =
    "QTextEdit{background-color: #FFFFFF; border-style: solid; border-width:0px; padding:5px}"
    "QScrollBar:vertical{width:12px; background:transparent; margin:0px;}"
    "QScrollBar::handle:vertical{background:#d1d1d1; min-height:45px; border-radius:3px;}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background:transparent;}";

// The popup runs its own event loop in exec(), during which this dialog may be closed and deleted;
// callers check a QPointer afterwards.
void showMessage(const QString& text)
{
    CustomPopUpWidget message(text, CustomPopUpWidget::Notice);
    message.exec();
}

// The palette colour covers text already shown, and setTextColor covers what is typed next; grey
// marks the placeholder and black marks the user's own text.
void setTextColour(QTextEdit* edit, const QColor& colour)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
    edit->setTextColor(colour);
}

} // namespace

// The device is looked up by id; when it is not valid, the header shows "Unknown" instead of a
// profile name.
SendFileWidget::SendFileWidget(const QString& devId, QWidget* parent)
    : QDialog(parent), m_devId(devId), m_mode(PushToDevice),
      m_device(PeerDevDao::instance()->device(devId))
{
    buildUi();
}

// No device here: m_devId stays empty and the header gets a plain title.
SendFileWidget::SendFileWidget(int mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    buildUi();
}

SendFileWidget::~SendFileWidget() = default;

void SendFileWidget::buildUi()
{
    // Closing deletes the dialog, which is why later code guards with QPointer after popups and
    // outside calls.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(300, 455);
    m_defaultComment = tr("Accept Now Or It Will Expire Soon!");
    // Ctrl+W closes the dialog only while this window is active.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, SIGNAL(activated()), this, SLOT(recvSigClose()));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(buildHeader(), 0, 0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Every change in the list goes through changeItemCount, which decides whether Send is
    // enabled.
    m_listUnit = new SendFileListUnit(this);
    connect(m_listUnit, SIGNAL(changeItemCount()), this, SLOT(changeItemCount()));
    body->addWidget(m_listUnit, 1);

    // The comment title, box and counter stay hidden until changeItemCount shows them, and only
    // for a push.
    m_commentTitle = new QLabel(tr("With Comments"), this);
    m_commentTitle->setContentsMargins(10, 8, 0, 0);
    m_commentTitle->setFixedHeight(25);
    m_commentTitle->setFont(CustomFont(10.0).font());
    m_commentTitle->hide();
    body->addWidget(m_commentTitle);

    // The box starts out holding the grey placeholder; eventFilter swaps it for an empty black
    // text on focus and back again.
    m_commentEdit = new QTextEdit(this);
    m_commentEdit->setStyleSheet(QString::fromLatin1(kCommentStyle));
    m_commentEdit->setFont(CustomFont(9.0).font());
    m_commentEdit->setAcceptRichText(false);
    setTextColour(m_commentEdit, QColor(177, 177, 177));
    m_commentEdit->setPlainText(m_defaultComment);
    m_commentEdit->setFixedHeight(63);
    m_commentEdit->hide();
    m_commentEdit->installEventFilter(this);
    connect(m_commentEdit, SIGNAL(textChanged()), this, SLOT(textChanged()));
    body->addWidget(m_commentEdit);

    // The counter starts at zero because textChanged counts the placeholder as no text.
    m_counterLabel = new QLabel(QStringLiteral("0/%1").arg(MaxCommentLength), this);
    m_counterLabel->setContentsMargins(0, 0, 12, 5);
    m_counterLabel->setFont(CustomFont(10.0).font());
    m_counterLabel->setAlignment(Qt::AlignRight);
    m_counterLabel->hide();
    body->addWidget(m_counterLabel);

    body->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(15, 0, 15, 0);
    buttons->setSpacing(10);
    m_cancelButton = new CustomButton(tr("Cancel"), this);
    m_cancelButton->setStyleSheet(QString::fromLatin1(kCancelStyle));
    m_sendButton = new CustomButton(tr("Send"), this);
    m_sendButton->setStyleSheet(QString::fromLatin1(kSendStyle));
    for (CustomButton* button : {m_cancelButton, m_sendButton}) {
        button->setFixedHeight(40);
        button->setFont(CustomFont(12.0).font());
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    // Send stays disabled until changeItemCount finds entries and no running add.
    m_sendButton->setEnabled(false);
    connect(m_cancelButton, SIGNAL(clicked()), this, SLOT(cancelPushed()));
    connect(m_sendButton, SIGNAL(clicked()), this, SLOT(sendPushed()));
    body->addLayout(buttons);
    body->addSpacing(13);
    grid->addLayout(body, 1, 0);

    // The overlay shares row 1 with the body and is sized in resizeEvent, so once shown and raised
    // it covers the controls.
    m_loadingLabel =
        new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_96.gif"), this);
    m_loadingLabel->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->hide();
    grid->addWidget(m_loadingLabel, 1, 0, Qt::AlignBottom);
}

QWidget* SendFileWidget::buildHeader()
{
    auto* header = new QWidget(this);
    header->setFixedHeight(42);
    // Without a device the header is just a centred title.
    if (m_mode != PushToDevice) {
        auto* layout = new QHBoxLayout(header);
        layout->setContentsMargins(0, 0, 0, 0);
        m_titleLabel = new QLabel(tr("Send Directly"), header);
        m_titleLabel->setFont(CustomFont(13.0).font());
        m_titleLabel->setFixedHeight(42);
        m_titleLabel->setMargin(0);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_titleLabel);
        return header;
    }
    auto* layout = new QGridLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The picture and the name sit in columns 1 and 2; columns 0 and 3 stretch so the pair stays
    // centred.
    auto* picture = new CustomClippedPixmap(header);
    picture->setFixedSize(35, 35);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setPixmap(DeviceIconProvider::instance()->deviceIcon(m_devId));
    m_titleLabel = new QLabel(header);
    // Profile names come from the device's owner.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(m_device.isValid() ? m_device.profile() : tr("Unknown"));
    m_titleLabel->setFont(CustomFont(13.0).font());
    m_titleLabel->setFixedHeight(42);
    m_titleLabel->setMargin(0);
    layout->addWidget(picture, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_titleLabel, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(3, 1);
    return header;
}

void SendFileWidget::addFiles(const QStringList& paths)
{
    m_listUnit->addPaths(paths);
}

void SendFileWidget::setCommentVisible(bool visible)
{
    m_commentTitle->setVisible(visible);
    m_commentEdit->setVisible(visible);
    m_counterLabel->setVisible(visible);
}

void SendFileWidget::changeItemCount()
{
    // The list must be non-empty and idle, so a Send cannot start while dropped paths are still
    // being looked at.
    const bool ready = m_listUnit->count() > 0 && !m_listUnit->isBusy();
    m_sendButton->setEnabled(ready);
    if (m_mode == PushToDevice)
        setCommentVisible(ready);
}

bool SendFileWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_commentEdit) {
        // On focus the placeholder is cleared and the colour turns black; when focus leaves an
        // empty box, the grey placeholder comes back.
        if (event->type() == QEvent::FocusIn && m_commentEdit->toPlainText() == m_defaultComment) {
            setTextColour(m_commentEdit, QColor(0, 0, 0));
            m_commentEdit->clear();
        } else if (event->type() == QEvent::FocusOut && m_commentEdit->toPlainText().isEmpty()) {
            setTextColour(m_commentEdit, QColor(177, 177, 177));
            m_commentEdit->setPlainText(m_defaultComment);
        }
    }
    // The event is passed on and not consumed, so the edit still gets its focus handling.
    return QDialog::eventFilter(watched, event);
}

void SendFileWidget::textChanged()
{
    // The cut below changes the text again; that change is this one's.
    if (m_cutting)
        return;
    const QString text = m_commentEdit->toPlainText();
    // Example with the limit of 200: 190 characters, then 30 pasted at the end, gives 220 with the
    // cursor at 220; excess is 20, start is 200, and characters 200 to 220 are removed. A cursor
    // nearer the start than the excess clamps start to 0.
    if (text.size() > MaxCommentLength) {
        // One edit for the whole excess, taken just before the cursor: a long
        // paste loses its end, whatever its length.
        const int excess = text.size() - MaxCommentLength;
        QTextCursor cursor = m_commentEdit->textCursor();
        const int start = qMax(0, cursor.position() - excess);
        cursor.setPosition(start);
        cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
        // The flag is reset when this scope ends, after the removal, so only the textChanged
        // raised by the cut returns early.
        const QScopedValueRollback<bool> cutting(m_cutting, true);
        cursor.removeSelectedText();
        m_commentEdit->setTextCursor(cursor);
    }
    const QString kept = m_commentEdit->toPlainText();
    // A box that still shows the placeholder counts as 0 characters.
    const int length = kept == m_defaultComment ? 0 : kept.size();
    m_counterLabel->setText(QStringLiteral("%1/%2").arg(length).arg(MaxCommentLength));
}

void SendFileWidget::sendPushed()
{
    // The listed folders are walked aside; nothing else is asked of the
    // dialog meanwhile.
    setInputEnabled(false);
    // Inputs are enabled again before send(), so any early return in send() leaves the dialog
    // usable. Per the list unit, the callback only runs while this dialog still exists.
    m_listUnit->collectFiles(this, [this](const TransFileStateList& files) {
        setInputEnabled(true);
        send(files);
    });
}

void SendFileWidget::send(const TransFileStateList& files)
{
    QPointer<SendFileWidget> self(this);
    // checkLimit may show its own popup, during which this dialog can be deleted.
    if (!SendFileAdder::instance()->checkLimit(files, m_mode) || !self)
        return;
    // By key, the waiting dialog starts the sender itself; this dialog only hands over the files
    // and closes.
    if (m_mode == SendByKey) {
        WaitRecverWidget::openForSend(files);
        close();
        return;
    }
    // Only the two known modes go on past this point.
    if (m_mode != PushToDevice)
        return;
    // An empty comment is sent as the default text, the same text the placeholder shows.
    QString comment = m_commentEdit->toPlainText();
    if (comment.isEmpty())
        comment = m_defaultComment;
    SendStarter* starter = SendStarter::current();
    // With no installed starter nothing is sent, and the dialog stays enabled.
    if (!starter)
        return;
    // The overlay only hides the controls: keys would still reach them and
    // start more pushes, or open a file dialog that the closing dialog
    // takes with it.
    setInputEnabled(false);
    // start returns the sender or null. On success the inputs stay disabled until the sender's
    // signals close the dialog. On failure they are enabled again, but only if the dialog survived
    // the call.
    if (starter->start(files, m_mode, m_devId, comment, this)) {
        m_loadingLabel->show();
        m_loadingLabel->raise();
    } else if (self) {
        setInputEnabled(true);
    }
}

void SendFileWidget::setInputEnabled(bool enabled)
{
    // The header is not included; it has no inputs.
    for (QWidget* input :
         {static_cast<QWidget*>(m_listUnit), static_cast<QWidget*>(m_commentEdit),
          static_cast<QWidget*>(m_cancelButton), static_cast<QWidget*>(m_sendButton)})
        input->setEnabled(enabled);
}

void SendFileWidget::cancelPushed()
{
    close();
}

void SendFileWidget::recvSigClose()
{
    close();
}

void SendFileWidget::recvKey(const QString&, const QString&) {}

// Marks that the transfer began, so a later endTrans closes without the error message.
void SendFileWidget::beginTrans()
{
    m_began = true;
    close();
}

void SendFileWidget::endTrans()
{
    // An end with no begin before it is reported as an unknown error, and the dialog then closes
    // only if the popup left it alive.
    if (!m_began) {
        QPointer<SendFileWidget> self(this);
        showMessage(tr("Unknown Error"));
        if (!self)
            return;
    }
    close();
}

void SendFileWidget::error(const QString& text)
{
    QPointer<SendFileWidget> self(this);
    showMessage(text);
    if (self)
        close();
}

void SendFileWidget::resizeEvent(QResizeEvent* event)
{
    // Leaves the top 43 pixels uncovered: the 42-pixel header and the line paintEvent draws at y
    // 42.
    m_loadingLabel->setFixedSize(width(), height() - 43);
    QDialog::resizeEvent(event);
}

void SendFileWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(231, 231, 231));
    // The lines fall under the header and above the button strip, 68 pixels from the bottom.
    painter.drawLine(0, 42, width(), 42);
    painter.drawLine(0, height() - 68, width(), height() - 68);
    painter.end();
    QDialog::paintEvent(event);
}

void SendFileWidget::closeEvent(QCloseEvent* event)
{
    // Stops an add that is still running before the dialog goes, and tells listeners through
    // sigClose.
    m_listUnit->stop();
    emit sigClose();
    QDialog::closeEvent(event);
}

void SendFileWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape neither closes nor rejects the dialog, because the base handler that would reject it
    // is skipped.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
