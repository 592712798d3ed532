#include "TerminalText.h"

std::string TerminalText::plain(const std::string& utf8)
{
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // C0 controls and DEL; C1 controls are U+0080 to U+009F, two bytes in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            text += '?';
            i += c1 ? 1 : 0;
        } else {
            text += utf8[i];
        }
    }
    return text;
}
