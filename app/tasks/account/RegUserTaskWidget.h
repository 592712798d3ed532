#pragma once

#include "SyncTaskRunner.h"

#include <QString>

// Creates a user account and waits for the service's answer.
class RegUserTaskWidget : public SyncTaskRunner
{
    Q_OBJECT

public:
    using SyncTaskRunner::SyncTaskRunner;

    bool regUser(const QString& userId, const QString& password);
};
