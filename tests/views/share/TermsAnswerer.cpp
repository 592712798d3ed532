/*
 * Lets a test answer the link-sharing terms dialog from inside its modal loop. answerTerms polls
 * every 10 ms for the dialog as the active modal widget, stops its timer, and passes the dialog to
 * acceptTerms, closeTerms or another answer.
 */
#include "TermsAnswerer.h"

#include "LinkSharingTermsDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace ShareTest {

void answerTerms(QObject* owner, std::function<void(LinkSharingTermsDialog*)> answer)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* terms = qobject_cast<LinkSharingTermsDialog*>(QApplication::activeModalWidget());
        if (!terms)
            return;
        poll->deleteLater();
        poll->stop();
        answer(terms);
    });
    poll->start(10);
}

void acceptTerms(LinkSharingTermsDialog* terms)
{
    QTest::mouseClick(terms->acceptButton(), Qt::LeftButton);
}

void closeTerms(LinkSharingTermsDialog* terms)
{
    terms->close();
}

} // namespace ShareTest
