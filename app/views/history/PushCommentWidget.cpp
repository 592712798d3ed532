/*
 * Runs a modal dialog that asks for a comment to send to one device. It shows the device's picture
 * and name, a text box that starts with a grey default comment, a live character counter, and
 * Cancel and Send. An event filter swaps the default text in and out as the box gains and loses
 * focus. textChanged keeps the text within MaxLength and refreshes the counter. After the dialog
 * closes, the caller reads isAccepted() and comment().
 */
#include "PushCommentWidget.h"

#include "ButtonStyles.h"
#include "CustomClippedPixmap.h"
#include "CustomFont.h"
#include "CustomList.h"
#include "DeviceIconProvider.h"
#include "PeerDevDao.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QColor PlaceholderColour(177, 177, 177);

const char* const CancelStyle =
    "QPushButton { background-color: #dbdbdb; border: none; border-bottom: 3px solid #cfcfcf; "
    "border-radius: 2px; color: white; }"
    "QPushButton:hover { background-color: #afafaf; border-bottom: 3px solid #a6a6a6; }";

} // namespace

// m_defaultComment is both the grey placeholder and the comment returned when the box is left
// empty.
PushCommentWidget::PushCommentWidget(const QString& devId, QWidget* parent)
    : QDialog(parent), m_device(PeerDevDao::instance()->device(devId)),
      m_defaultComment(tr("Accept Now Or It Will Expire Soon!"))
{
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(300, 219);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QGridLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    auto* picture = new CustomClippedPixmap(this);
    picture->setFixedSize(35, 35);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setPixmap(DeviceIconProvider::instance()->deviceIcon(devId));
    // Plain text: the name comes from the service.
    m_nameLabel = new QLabel(this);
    m_nameLabel->setTextFormat(Qt::PlainText);
    // An unknown device id still opens the dialog, showing "Unknown" as the name.
    m_nameLabel->setText(m_device.isValid() ? m_device.profile() : tr("Unknown"));
    m_nameLabel->setContentsMargins(0, 0, 0, 0);
    m_nameLabel->setFont(CustomFont(13).font());
    m_nameLabel->setFixedHeight(42);
    header->addWidget(picture, 0, 1, Qt::AlignRight);
    header->addWidget(m_nameLabel, 0, 2, Qt::AlignLeft);
    // The stretching outer columns 0 and 3 keep the picture and the name centred as a pair.
    header->setColumnStretch(0, 1);
    header->setColumnStretch(1, 0);
    header->setColumnStretch(2, 0);
    header->setColumnStretch(3, 1);
    layout->addLayout(header);

    auto* title = new QLabel(tr("With Comments"), this);
    title->setContentsMargins(10, 8, 0, 0);
    title->setFixedHeight(25);
    title->setFont(CustomFont(10).font());
    layout->addWidget(title);

    m_commentBox = new QTextEdit(this);
    m_commentBox->setAcceptRichText(false);
    m_commentBox->setStyleSheet(QStringLiteral("QTextEdit{background-color: #FFFFFF; "
                                               "border-style: solid; border-width:0px; "
                                               "padding:5px}"));
    m_commentBox->setFont(CustomFont(9).font());
    setBoxColour(PlaceholderColour);
    // This runs before textChanged is connected, so the placeholder never reaches the counter,
    // which starts at "0/200".
    m_commentBox->setPlainText(m_defaultComment);
    m_commentBox->setFixedHeight(63);
    m_commentBox->verticalScrollBar()->setStyleSheet(CustomList::scrollBarStyle());
    m_commentBox->installEventFilter(this);
    connect(m_commentBox, SIGNAL(textChanged()), this, SLOT(textChanged()));
    layout->addWidget(m_commentBox);

    m_counter = new QLabel(QStringLiteral("0/%1").arg(MaxLength), this);
    m_counter->setContentsMargins(0, 0, 12, 5);
    m_counter->setFont(CustomFont(10).font());
    layout->addWidget(m_counter, 0, Qt::AlignRight);
    layout->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(15, 0, 15, 0);
    buttons->setSpacing(10);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_sendButton = new QPushButton(tr("Send"), this);
    m_cancelButton->setStyleSheet(QLatin1String(CancelStyle));
    m_sendButton->setStyleSheet(QLatin1String(ButtonStyles::Orange));
    for (QPushButton* button : {m_cancelButton, m_sendButton}) {
        button->setFixedHeight(40);
        button->setFont(CustomFont(12).font());
        // With auto-default off, Enter never presses Send or Cancel just because the dialog has a
        // default button.
        button->setAutoDefault(false);
        buttons->addWidget(button, 1);
    }
    connect(m_cancelButton, SIGNAL(clicked()), this, SLOT(cancelPushed()));
    connect(m_sendButton, SIGNAL(clicked()), this, SLOT(sendPushed()));
    layout->addLayout(buttons);
    layout->addSpacing(13);
}

QString PushCommentWidget::comment() const
{
    const QString text = m_commentBox->toPlainText();
    // The box holds the default text while it shows the placeholder, so both an untouched box and
    // a cleared one give m_defaultComment.
    return text.isEmpty() ? m_defaultComment : text;
}

void PushCommentWidget::sendPushed()
{
    // Only Send sets the flag; Cancel, and any other close, leave it false.
    m_accepted = true;
    close();
}

void PushCommentWidget::cancelPushed()
{
    close();
}

void PushCommentWidget::textChanged()
{
    QString text = m_commentBox->toPlainText();
    if (text.length() > MaxLength) {
        // Cut what went past the limit just before the cursor, in one edit
        // that does not come back here.
        const QSignalBlocker blocker(m_commentBox);
        QTextCursor cursor = m_commentBox->textCursor();
        const int excess = text.length() - MaxLength;
        // The excess is cut from just before the cursor, so a paste at the end loses its own tail.
        // For example, typing 10 characters at position 195 of a 195-character text gives 205
        // characters with the cursor at 205. The excess is 5, and the five characters left of the
        // cursor are removed.
        const int before = qMin(excess, cursor.position());
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, before);
        cursor.removeSelectedText();
        // If the cursor has fewer characters before it than the excess, whatever is still over the
        // limit is cut from position MaxLength to the end. With an excess of 5 and the cursor at
        // 2, two characters go before the cursor and three go from the end.
        if (excess > before) {
            cursor.setPosition(MaxLength);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        m_commentBox->setTextCursor(cursor);
        text = m_commentBox->toPlainText();
    }
    // Text equal to the placeholder counts as 0, even when the user typed it.
    const int shown = text == m_defaultComment ? 0 : text.length();
    m_counter->setText(QStringLiteral("%1/%2").arg(shown).arg(MaxLength));
}

bool PushCommentWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_commentBox) {
        // On focus-in, the placeholder gives way to an empty box with black text. On focus-out, an
        // empty box gets the grey default back. Text the user wrote is never replaced.
        if (event->type() == QEvent::FocusIn && m_commentBox->toPlainText() == m_defaultComment) {
            m_commentBox->clear();
            setBoxColour(QColor(0, 0, 0));
        } else if (event->type() == QEvent::FocusOut && m_commentBox->toPlainText().isEmpty()) {
            setBoxColour(PlaceholderColour);
            m_commentBox->setPlainText(m_defaultComment);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PushCommentWidget::setBoxColour(const QColor& colour)
{
    QPalette palette = m_commentBox->palette();
    palette.setColor(QPalette::Text, colour);
    m_commentBox->setPalette(palette);
}

void PushCommentWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is ignored, so it does not close the dialog; Cancel or the window's close button
        // must be used.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PushCommentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(231, 231, 231));
    // The first line falls at y=42, the fixed height of the name label, under the header. The
    // second separates the button area at the bottom.
    painter.drawLine(0, 42, width(), 42);
    painter.drawLine(0, height() - 68, width(), height() - 68);
}
