#pragma once

#include "SessionEndQuery.h"

class QSessionManager;

// The question from the desktop's session manager: Qt's commitDataRequest,
// sent before the session ends. The user can only be asked while the session
// manager allows interaction; otherwise the session ends unasked. Without a
// GUI application or a session manager nothing ever arrives.
class SessionManagerEndQuery : public SessionEndQuery
{
    Q_OBJECT

public:
    SessionManagerEndQuery();
    ~SessionManagerEndQuery() override;

private slots:
    void recvCommitDataRequest(QSessionManager& manager);
};
