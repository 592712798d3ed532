#pragma once

#include "SyncTaskRunner.h"

#include <QString>

// Changes the logged-in user's password and waits for the service's answer.
class ChangePasswordTaskWidget : public SyncTaskRunner
{
    Q_OBJECT

public:
    using SyncTaskRunner::SyncTaskRunner;

    bool changePassword(const QString& password);
};
