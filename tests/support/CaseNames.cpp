/*
 * Builds a test case name from the ASCII letters and digits of a text, joining separate runs with
 * "_".
 */
#include "CaseNames.h"

namespace ParceloraTest {

std::string caseName(const std::string& text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool wordChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!wordChar) {
            gap = true;
            continue;
        }
        // Underscores go only between runs, never at the ends: "-a--b-" gives "a_b".
        if (gap && !name.empty())
            name += '_';
        gap = false;
        name += c;
    }
    return name;
}

} // namespace ParceloraTest
