#pragma once

#include "BridgeFixture.h"
#include "ImageFileChooser.h"
#include "WidgetTestSupport.h"

#include <QString>

#include <functional>

class SelectProfileThumbWidget;

namespace AccountTest {

const QString Ann = QStringLiteral("ann@example.com");
const QString AnnPassword = QStringLiteral("ann-secret-1");

// Picks the same file whenever the user is asked for a picture.
class AnsweringChooser : public ImageFileChooser
{
public:
    explicit AnsweringChooser(QString answer) : m_answer(std::move(answer)) {}
    QString choose(QWidget*, const QString&, const QString&, const QString&,
                   const QString&) override
    {
        return m_answer;
    }

private:
    QString m_answer;
};

// Runs the action on the profile picture's crop dialog once it runs
// modally; a dialog the action leaves open fails the case and is rejected.
void onCropDialog(const std::function<void(SelectProfileThumbWidget*)>& action);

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
