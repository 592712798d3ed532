/*
 * Subscribes to the GUI application's commitDataRequest and answers it with ask(). It cancels the
 * session's end when the answer is false.
 */
#include "SessionManagerEndQuery.h"

#include <QGuiApplication>
#include <QSessionManager>

SessionManagerEndQuery::SessionManagerEndQuery()
{
    // The direct connection runs the slot inside the emission, while the manager reference passed
    // to it is still valid.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                &SessionManagerEndQuery::recvCommitDataRequest, Qt::DirectConnection);
}

SessionManagerEndQuery::~SessionManagerEndQuery() = default;

void SessionManagerEndQuery::recvCommitDataRequest(QSessionManager& manager)
{
    // Without interaction allowed, nobody may be asked, so the request is left alone and the
    // session ends.
    if (!manager.allowsInteraction())
        return;
    if (!ask())
        manager.cancel();
    manager.release();
}
