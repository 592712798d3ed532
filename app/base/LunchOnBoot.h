#pragma once

#include <memory>

// The entry that starts the program, hidden in the tray, when the user logs on.
class LunchOnBoot
{
public:
    static LunchOnBoot* instance();
    static void deleteInstance();
    virtual ~LunchOnBoot() = default;

    // True when the autostart entry that starts the program is in place.
    bool isEnabled() const;
    // Writes the entry for the program in the running program's folder, or
    // removes it.
    void setEnabled(bool enabled);

private:
    LunchOnBoot() = default;

    static std::unique_ptr<LunchOnBoot> s_instance;
};
