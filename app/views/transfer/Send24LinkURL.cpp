/*
 * Shows a share link in a clipboard label and copies it on click only while it is live. Both
 * constructors call build first, which makes the label and routes its click signal to
 * clickClipBoard. show then sets the colour, text, tooltip and m_expired together, so the copy
 * gate and the look always agree. The stored-link constructor arms a one-shot timer that calls
 * expired at the record's expiry time.
 */
#include "Send24LinkURL.h"

#include "CustomClipBoardLabel.h"
#include "CustomFont.h"
#include "Send24Info.h"
#include "TextColour.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

Send24LinkURL::Send24LinkURL(QWidget* parent) : QWidget(parent)
{
    build();
}

Send24LinkURL::Send24LinkURL(const Send24Info& record, QWidget* parent)
    : QWidget(parent), m_url(record.url()), m_expired(true)
{
    build();
    m_label->setFont(CustomFont(8, true).font());
    // Seconds from now to the record's expiry. Zero or less means the link is already past it, so
    // it is shown grey at once and no timer is armed.
    const qint64 seconds = QDateTime::currentDateTime().secsTo(record.expireTime());
    if (seconds < 1) {
        show(m_url, true);
        return;
    }
    show(m_url, false);
    // The delay in milliseconds is capped at INT_MAX, because singleShot takes an int.
    QTimer::singleShot(static_cast<int>(qMin<qint64>(seconds * 1000, INT_MAX)), this,
                       SLOT(expired()));
}

void Send24LinkURL::build()
{
    m_label = new CustomClipBoardLabel(this);
    // A link is text to copy, never markup: whatever the service returned
    // is shown as it stands.
    m_label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    connect(m_label, SIGNAL(clickClipBoard()), this, SLOT(clickClipBoard()));
}

void Send24LinkURL::show(const QString& text, bool expired)
{
    m_expired = expired;
    setTextColour(m_label->label(), expired ? QColor(0xC3, 0xC3, 0xC3) : QColor(0x4D, 0x4D, 0xFF));
    m_label->setText(text);
    m_label->setToolTipText(expired ? tr("The Key Is Expired")
                                    : tr("The Key Has Been Copied To Clipboard!"));
}

void Send24LinkURL::setKey(const QString& text)
{
    m_label->setFont(CustomFont(8, true).font());
    show(text, false);
}

void Send24LinkURL::expired()
{
    show(m_url, true);
}

void Send24LinkURL::clickClipBoard()
{
    // An expired link still shows its text but copies nothing.
    if (m_label && !m_expired)
        QGuiApplication::clipboard()->setText(m_label->text());
}
