/*
 * Registers a user through SyncTaskRunner::run; true only for a success that arrives within the
 * wait.
 */
#include "RegUserTaskWidget.h"

#include "ParamRegUser.h"

bool RegUserTaskWidget::regUser(const QString& userId, const QString& password)
{
    return run(ParamRegUser(userId, password));
}
