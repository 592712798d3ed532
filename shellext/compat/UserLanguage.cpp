#include "compat/UserLanguage.h"

#include <cstdlib>
#include <string>

namespace ShellCompat {

UserLanguage userDefaultLanguage()
{
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // "ko_KR.UTF-8", "ja_JP", "ko": the language is the part before the
    // territory, code set and modifier.
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    if (language == "ko")
        return UserLanguage::Korean;
    if (language == "ja")
        return UserLanguage::Japanese;
    return UserLanguage::Other;
}

} // namespace ShellCompat
