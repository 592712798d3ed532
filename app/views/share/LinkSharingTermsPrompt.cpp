/*
 * Decides whether a share-link download may run. A stored earlier acceptance answers at once.
 * Otherwise the terms are fetched synchronously inside a local event loop bounded by a timer,
 * shown in a modal dialog over the parent, and an acceptance is stored in the global config. The
 * parent is watched through a QPointer across both nested loops, so a parent deleted meanwhile
 * ends the call with no acceptance and an empty error.
 */
#include "LinkSharingTermsPrompt.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "LinkSharingTermsDialog.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

LinkSharingTermsPrompt::Result LinkSharingTermsPrompt::ask(QWidget* parent, const QString& url)
{
    Result result;
    if (GlobalConfig::instance()->getShareLinkTermsAccepted()) {
        result.accepted = true;
        return result;
    }
    // The nested loops below can let the parent be deleted; this QPointer turns null when that
    // happens.
    QPointer<QWidget> owner(parent);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode))));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // When the wait runs out, the reply is aborted, which makes it finish with an error, so the
    // loop quits through the finished connection and the error path below runs.
    QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    limit.start(AppDelays::scaledMsecs(AppDelays::TermsFetchWait));
    // A reply that is already done would not emit finished again, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    // The parent went away during the fetch: the result stays not accepted, with an empty error.
    if (!owner)
        return result;
    if (reply->error() != QNetworkReply::NoError) {
        result.error = tr("The Terms Of The Share Link Could Not Be Loaded");
        return result;
    }
    result.terms = QString::fromUtf8(reply->readAll()).trimmed();
    // On the heap: the dialog goes with its parent should that be deleted
    // while the terms are open.
    QPointer<LinkSharingTermsDialog> dialog = new LinkSharingTermsDialog(owner, result.terms);
    // If the parent is deleted during exec, the dialog goes with it and the QPointer is null, so
    // the delete below does nothing.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!owner)
        return result;
    if (accepted)
        GlobalConfig::instance()->setShareLinkTermsAccepted(true);
    else
        result.error = tr("The Terms Were Not Accepted");
    result.accepted = accepted;
    return result;
}
