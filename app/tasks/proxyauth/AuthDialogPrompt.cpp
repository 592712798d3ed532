/*
 * Sends a proxy refusal to the shared, parentless dialog, and Cancel to SingleAppInstance's quit.
 */
#include "AuthDialogPrompt.h"

#include "AuthDialog.h"
#include "SingleAppInstance.h"

void AuthDialogPrompt::ask(QObject* task)
{
    AuthDialog::showProxyAuth(nullptr, task);
}

void AuthDialogPrompt::quitApplication()
{
    SingleAppInstance::quitApplication();
}
