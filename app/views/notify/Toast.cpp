/*
 * Builds one desktop card for a pushed key: an icon, a close button, the sender's profile name,
 * two lines of comment, and a file count with the total size. The card only reports its end. The
 * close button, the lifetime timer and a click all emit removed with the key to the parent's
 * recvRemovedToast, which deletes it. A click also emits clicked with the sending device and
 * brings the main window forward when there is one.
 */
#include "Toast.h"

#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomLabel.h"
#include "CustomMultiLineLabel.h"
#include "MainWindowLink.h"
#include "SizeConvertor.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {
constexpr int Width = 300;
constexpr int MinimumHeight = 100;
} // namespace

Toast::Toast(const NotificationInfo& record, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_record(record)
{
    setFixedWidth(Width);

    auto* icon = new QLabel(this);
    icon->setFixedSize(50, 50);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QPixmap(QStringLiteral(":resource/common/toast_icon.png")));

    auto* close = new CustomButton(QStringLiteral(":resource/common/close_x.png"),
                                   QStringLiteral(":resource/common/close_x_pressed.png"), this);
    close->setObjectName(QStringLiteral("toastClose"));
    connect(close, SIGNAL(clicked()), this, SLOT(removePushed()));

    // Sender's names and comments are shown exactly as typed, never as markup.
    auto* name = new CustomLabel(this);
    name->setObjectName(QStringLiteral("toastName"));
    name->setTextFormat(Qt::PlainText);
    name->setFixedWidth(213);
    name->setStyleSheet(QStringLiteral("QLabel { color: rgb(0, 0, 0) }"));
    name->setFont(CustomFont(11).font());
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setFullText(record.profile());

    auto* comment = new CustomMultiLineLabel(record.comment(), this);
    comment->setObjectName(QStringLiteral("toastComment"));
    comment->setStyleSheet(QStringLiteral("border:0px; color: #929292; "));
    comment->setFont(CustomFont(10).font());
    // Two lines of the comment's font, however tall the language's font draws.
    comment->setFixedSize(213, qMax(34, 2 * QFontMetrics(comment->font()).lineSpacing()));

    SizeConvertor* sizes = SizeConvertor::instance();
    // The unit is picked from the byte count first, and the number is then expressed in that unit,
    // so both parts agree.
    const QString unit = sizes->unitFor(record.fileSize());
    auto* files =
        new QLabel(tr("%1 Files | %2 %3")
                       .arg(record.fileCount())
                       .arg(sizes->numberIn(static_cast<quint64>(record.fileSize()), unit), unit),
                   this);
    files->setObjectName(QStringLiteral("toastFiles"));
    files->setTextFormat(Qt::PlainText);
    files->setStyleSheet(QStringLiteral("color: #929292;"));
    files->setFont(CustomFont(QApplication::font(), 8).font());
    files->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(close, 0, Qt::AlignRight);
    column->addSpacing(2);
    column->addWidget(name, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(comment, 1, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(files, 0, Qt::AlignRight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->addWidget(icon);
    row->addLayout(column);
    // As high as its lines need, so that none is drawn over another.
    setFixedHeight(qMax(MinimumHeight, row->sizeHint().height()));

    connect(this, SIGNAL(removed(const QString&)), parent, SLOT(recvRemovedToast(const QString&)));
    // The lifetime ends through the same slot as the close button, so an expired card leaves like
    // a dismissed one.
    QTimer::singleShot(AppDelays::scaledMsecs(AppDelays::ToastLifetime), this,
                       SLOT(removePushed()));
}

void Toast::removePushed()
{
    // Only announces the end; the card is deleted by the receiver of the signal.
    emit removed(key());
}

void Toast::mouseReleaseEvent(QMouseEvent*)
{
    if (MainWindowLink* window = MainWindowLink::current())
        window->showAndActivate();
    emit clicked(m_record.peerDev());
    // clicked goes out before removed, while the card is still listed.
    emit removed(key());
}

void Toast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
