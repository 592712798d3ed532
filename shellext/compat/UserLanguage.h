#pragma once

namespace ShellCompat {

enum class UserLanguage
{
    Korean,
    Japanese,
    Other,
};

// The language the user reads messages in, from the locale environment
// (LC_ALL, then LC_MESSAGES, then LANG, the first that is set and not empty).
UserLanguage userDefaultLanguage();

} // namespace ShellCompat
