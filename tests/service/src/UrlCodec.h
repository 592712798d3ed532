#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ParceloraService {

class UrlCodec
{
public:
    // Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
    // With plusIsSpace (query strings), "+" becomes a space.
    static std::string decode(const std::string& text, bool plusIsSpace);
    // "a=1&b=x%20y" -> {a: 1, b: "x y"}; a later repeat of a name wins.
    static std::map<std::string, std::string> parseQuery(const std::string& query);
    // The same pairs in the order they came, repeats kept (form bodies).
    static std::vector<std::pair<std::string, std::string>> parsePairs(const std::string& query);
    // The value of a hex digit; -1 for any other character.
    static int hexValue(char c);
};

} // namespace ParceloraService
