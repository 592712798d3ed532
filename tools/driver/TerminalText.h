#pragma once

#include <string>

// Text that came from the service or a peer (file names, keys, device ids),
// made safe to print on a terminal: control characters, which could move the
// cursor or recolour the screen, are shown as "?".
class TerminalText
{
public:
    static std::string plain(const std::string& utf8);
};
