/*
 * Wraps the password in a change request and returns what the inherited run reports.
 */
#include "ChangePasswordTaskWidget.h"

#include "ParamChangePassword.h"

bool ChangePasswordTaskWidget::changePassword(const QString& password)
{
    return run(ParamChangePassword(password));
}
