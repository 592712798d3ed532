#pragma once

#include "BridgeFixture.h"
#include "WidgetTestSupport.h"

#include <QString>

namespace AccountTest {

const QString Ann = QStringLiteral("ann@example.com");
const QString AnnPassword = QStringLiteral("ann-secret-1");

// A case of the account's dialogs: the task bridge against the double, a
// known device and the user Ann, the pictures loaded, no stored account, and
// the account's singletons deleted at the end.
class AccountDialogFixture : public BridgeTest::BridgeFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until the condition holds.
    bool waitFor(const std::function<bool()>& condition);
    // Logs Ann in through the manager and waits for it.
    void logInAnn();

    WidgetTest::ScopedLauncher launcher;
};

} // namespace AccountTest
