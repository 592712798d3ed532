#pragma once

#include "ParamKind.h"

#include <QString>

// Sets a new password for the logged-in user.
class ParamChangePassword : public ParamKind<ParamChangePassword>
{
public:
    explicit ParamChangePassword(const QString& password) : m_password(password) {}

    QString password() const { return m_password; }

private:
    QString m_password;
};
