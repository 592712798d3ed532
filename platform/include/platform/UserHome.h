#pragma once

#include <QString>

namespace Platform {

// This user's home and configuration folders as the XDG rules name them. An
// unset or empty HOME is taken from the user's passwd entry, as login
// programs do, so every part of the program (and the context-menu extension,
// which does the same on its own) finds the same folders.
class UserHome
{
public:
    // $HOME, else the home folder of this user's passwd entry; empty when
    // neither is known.
    static QString path();
    // $XDG_CONFIG_HOME, else path() + "/.config".
    static QString configFolder();
};

} // namespace Platform
