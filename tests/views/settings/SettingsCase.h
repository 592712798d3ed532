#pragma once

#include "AccountDialogFixture.h"
#include "SettingEffects.h"
#include "SettingWidget.h"
#include "WidgetTestSupport.h"

#include <QList>
#include <QString>

#include <memory>

namespace SettingsTest {

// The windows above the dialog as far as its effects go: records them.
class RecordingEffects : public SettingEffects
{
public:
    void setTrayEnabled(bool enabled) override { tray.append(enabled); }
    void updateShellDevInfo() override { ++shellUpdates; }

    QList<bool> tray;
    int shellUpdates = 0;
};

// A case of the settings dialog: the account fixture (the double, a known
// device, the user Ann), the message dialog answered, the effects recorded
// and every singleton the dialog may touch deleted at the end.
class SettingsCase : public AccountTest::AccountDialogFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // A new dialog, shown, on its first page.
    std::unique_ptr<SettingWidget> openDialog();
    // The child of the dialog by object name.
    template <typename T> static T* child(const SettingWidget& dialog, const char* name);
    // Presses the bottom bar's button by object name ("ok", "cancel", "apply").
    static void press(SettingWidget& dialog, const char* name);
    // The settings file's text.
    QString configFile() const;
    // Logs Ann in, with the account kept for the automatic log-in or not.
    void logIn(bool remembered);

    WidgetTest::ScopedMessages messages;
    RecordingEffects effects;
};

template <typename T> T* SettingsCase::child(const SettingWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace SettingsTest
