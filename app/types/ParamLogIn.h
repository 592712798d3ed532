#pragma once

#include "ParamKind.h"

#include <QString>

// Logs a user in with the account's id (an e-mail address) and password.
class ParamLogIn : public ParamKind<ParamLogIn>
{
public:
    ParamLogIn(const QString& userId, const QString& password)
        : m_userId(userId), m_password(password)
    {
    }

    QString userId() const { return m_userId; }
    QString password() const { return m_password; }

private:
    QString m_userId;
    QString m_password;
};
