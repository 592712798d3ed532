#pragma once

#include "ProxyAuthPrompt.h"

// The program's answer to a proxy refusal: the proxy credentials dialog, and
// on "Cancel" the application's orderly quit.
class AuthDialogPrompt : public ProxyAuthPrompt
{
public:
    void ask(QObject* task) override;
    void quitApplication() override;
};
