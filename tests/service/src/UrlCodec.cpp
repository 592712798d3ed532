/*
 * Decodes percent escapes and splits query or form strings into name/value pairs, decoding names
 * and values alike with "+" read as a space. parseQuery keeps the last value per name, and
 * parsePairs keeps order and repeats.
 */
#include "UrlCodec.h"

namespace ParceloraService {

int UrlCodec::hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string UrlCodec::decode(const std::string& text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Needs two characters after '%', so a short "%4" at the end stays literal. A decoded
        // "%2B" yields '+' and skips the plus-to-space step, so "a%2Bb" gives "a+b".
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::map<std::string, std::string> UrlCodec::parseQuery(const std::string& query)
{
    std::map<std::string, std::string> out;
    for (auto& pair : parsePairs(query))
        out[pair.first] = std::move(pair.second);
    return out;
}

std::vector<std::pair<std::string, std::string>> UrlCodec::parsePairs(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // <= lets the last part, even an empty one, be examined. Empty parts are skipped, so "a=1&&b"
    // gives ("a","1") and ("b",""), and a name without '=' gets an empty value.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            std::string name = decode(part.substr(0, eq), true);
            std::string value =
                eq == std::string::npos ? std::string() : decode(part.substr(eq + 1), true);
            out.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return out;
}

} // namespace ParceloraService
