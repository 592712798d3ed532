#include "Base64.h"

namespace ParceloraService {

namespace {

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::optional<std::string> Base64::decode(const std::string& text)
{
    std::string data = text;
    size_t padding = 0;
    while (!data.empty() && data.back() == '=') {
        data.pop_back();
        ++padding;
    }
    // Padding, when present, must complete the last group exactly.
    if (padding > 2 || (padding > 0 && (data.size() + padding) % 4 != 0))
        return std::nullopt;
    // One leftover character carries fewer than eight bits: not a valid ending.
    if (data.size() % 4 == 1)
        return std::nullopt;

    std::string out;
    out.reserve(data.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0;
    for (char c : data) {
        int v = sextet(c);
        if (v < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

} // namespace ParceloraService
