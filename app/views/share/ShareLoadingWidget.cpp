/*
 * A fixed-size dialog that starts a share-link send through SendStarter when it is built and
 * tracks it with m_began and m_stopped. The beginTrans, endTrans and error slots close it. A close
 * before the upload begins runs tryStop, which asks the user in a modal question and, on yes,
 * calls the sender's userCancel. Callers of each nested modal loop check a QPointer afterwards and
 * return if the dialog was destroyed meanwhile. The dialog deletes itself on close.
 */
#include "ShareLoadingWidget.h"

#include "CustomFont.h"
#include "CustomLoadingLabel.h"
#include "CustomPopUpWidget.h"
#include "SendStarter.h"
#include "ShareView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int ShareLinkMode = 1;
constexpr int DialogWidth = 300;
constexpr int DialogHeight = 268;

} // namespace

ShareLoadingWidget::ShareLoadingWidget(const TransFileStateList& files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(DialogWidth, DialogHeight);
    buildUi();
    // Without a current SendStarter no send starts and m_sender stays null.
    if (SendStarter* starter = SendStarter::current())
        m_sender = starter->start(files, ShareLinkMode, QString(), QString(), this);
}

ShareLoadingWidget::~ShareLoadingWidget()
{
    // m_stopQuestion is a QPointer, so a question that is already gone makes this a delete of
    // null.
    delete m_stopQuestion;
}

void ShareLoadingWidget::buildUi()
{
    auto* box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignHCenter);
    box->setContentsMargins(0, 10, 0, 0);
    auto* title = new QLabel(tr("Share Link"), this);
    title->setContentsMargins(0, 0, 0, 0);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title->setFont(CustomFont(13).font());
    title->setFixedHeight(42);
    box->addWidget(title);
    auto* loading =
        new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
    loading->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    loading->setAlignment(Qt::AlignCenter);
    box->addWidget(loading, 1);
}

void ShareLoadingWidget::showAt(const QPoint& topLeft)
{
    setGeometry(QRect(topLeft, QSize(DialogWidth, DialogHeight)));
    show();
}

void ShareLoadingWidget::recvKey(const QString&, const QString&) {}

void ShareLoadingWidget::closeStopQuestion()
{
    if (m_stopQuestion)
        m_stopQuestion->close();
}

void ShareLoadingWidget::showMessage(const QString& text)
{
    CustomPopUpWidget message(text, CustomPopUpWidget::Notice);
    message.exec();
}

void ShareLoadingWidget::beginTrans()
{
    m_began = true;
    closeStopQuestion();
    // m_began is set first, so closeEvent takes the began branch: it shows the popover later and
    // accepts.
    close();
}

void ShareLoadingWidget::error(const QString& text)
{
    QPointer<ShareLoadingWidget> self(this);
    // After the user has stopped the upload, the error message is not shown.
    if (!m_stopped)
        showMessage(text);
    if (!self)
        return;
    // m_stopped is set before close, so closeEvent accepts without asking.
    m_stopped = true;
    closeStopQuestion();
    close();
}

void ShareLoadingWidget::endTrans()
{
    QPointer<ShareLoadingWidget> self(this);
    // Ending without a begin shows a generic message. Either way, m_began then sends the close
    // through the began branch, which shows the popover unless the upload was stopped.
    if (!m_began)
        showMessage(tr("unknown Error"));
    if (!self)
        return;
    m_began = true;
    close();
}

bool ShareLoadingWidget::askToStop()
{
    // Any earlier question is deleted before a new one is made.
    delete m_stopQuestion;
    QPointer<ShareLoadingWidget> self(this);
    auto* question = new CustomPopUpWidget(tr("Do You Want To Stop The File Transfer?"),
                                           CustomPopUpWidget::Question);
    m_stopQuestion = question;
    QPointer<CustomPopUpWidget> guard(question);
    question->exec();
    // The question can be deleted during exec, by closeStopQuestion from beginTrans or error, or
    // by this dialog's destructor; then the answer counts as no.
    if (!guard)
        return false;
    const bool yes = question->isAccepted();
    delete question;
    // If the dialog is gone, its members must not be touched.
    if (self)
        m_stopQuestion = nullptr;
    return yes;
}

bool ShareLoadingWidget::tryStop()
{
    if (m_stopped)
        return true;
    // Without a sender there is nothing to cancel, and false keeps the close refused.
    if (!m_sender)
        return false;
    QPointer<ShareLoadingWidget> self(this);
    const bool yes = askToStop();
    if (!self)
        return true;
    // After a no, or when the sender vanished while the question was open, m_stopped is returned;
    // error may have set it meanwhile.
    if (!yes || !m_sender)
        return m_stopped;
    // Forced: the sender cancels without asking again.
    QMetaObject::invokeMethod(m_sender, "userCancel", Qt::DirectConnection, Q_ARG(bool, true));
    m_stopped = true;
    return true;
}

void ShareLoadingWidget::closeEvent(QCloseEvent* event)
{
    // Once the upload has begun, every close is accepted; the first one marks it stopped and shows
    // the popover later, so the popover is shown only once.
    if (m_began) {
        if (!m_stopped) {
            m_stopped = true;
            ShareView::instance()->showLater();
        }
        event->accept();
        return;
    }
    if (!m_stopped) {
        QPointer<ShareLoadingWidget> self(this);
        const bool stopped = tryStop();
        if (!self)
            return;
        // The close is refused only while the upload has neither begun nor stopped; a begin or an
        // error during the question lets it through.
        if (!stopped && !m_stopped && !m_began) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void ShareLoadingWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own Escape handling, which would reject, is skipped; the dialog closes only
        // after a successful stop.
        event->ignore();
        QPointer<ShareLoadingWidget> self(this);
        if (tryStop() && self)
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShareLoadingWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(231, 231, 231));
    // A separator line below the title area.
    painter.drawLine(0, 40, width(), 40);
    QDialog::paintEvent(event);
}
