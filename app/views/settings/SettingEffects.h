#pragma once

// What the settings dialog changes in the windows above it when the user
// applies: the tray icon and the file manager menu's device lists. The main
// window installs itself; until then those two effects are skipped.
class SettingEffects
{
public:
    virtual ~SettingEffects() = default;

    // Shows the tray icon, or removes it (the window then closes for real).
    virtual void setTrayEnabled(bool enabled) = 0;
    // Rewrites the menu's device lists from the current device list.
    virtual void updateShellDevInfo() = 0;

    // The installed effects, or null.
    static SettingEffects* current();
    // Not owned; null removes the installation.
    static void install(SettingEffects* effects);
};
