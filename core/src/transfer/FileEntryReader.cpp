/*
 * Parses one JSON object from a byte range into an Entry, keeping only the name, url, size, time
 * and sent members and checking the rest for well-formed syntax. read drives the walk with one
 * cursor that each helper advances past what it consumed: readString decodes escapes to UTF-8,
 * readInteger accepts only whole 64-bit integers, and skipLiteral passes true, false and null. A
 * wanted key with the wrong kind of value, any malformed token, a nested object or array, or
 * trailing non-space text makes read return false.
 */
#include "velkaro/transfer/FileEntryReader.h"

#include <climits>
#include <cstring>

namespace Velkaro {

namespace {

// Returns the digit's value, or -1 when c is not a hex digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads exactly four hex digits, so "00e9" gives 0xE9; the cursor moves only on success.
bool readHex4(const char*& at, const char* to, unsigned& value)
{
    if (to - at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(at[i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    at += 4;
    return true;
}

// Encodes one code point in one to four bytes, e.g. 0xE9 becomes 0xC3 0xA9; readString never
// passes it a lone surrogate.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

void FileEntryReader::skipSpace(const char*& at, const char* to)
{
    while (at < to && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
        ++at;
}

// Expects the cursor on the opening quote and, on success, leaves it just past the closing quote;
// raw control characters below 0x20 are refused.
bool FileEntryReader::readString(const char*& at, const char* to, std::string& out)
{
    out.clear();
    if (at >= to || *at != '"')
        return false;
    for (++at; at < to; ++at) {
        const char c = *at;
        if (c == '"') {
            ++at;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= to)
            return false;
        switch (*at) {
        case '"':
        case '\\':
        case '/':
            out += *at;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            ++at;
            unsigned code = 0;
            if (!readHex4(at, to, code))
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A pair of surrogates or nothing this reader vouches for.
                unsigned low = 0;
                if (to - at < 2 || at[0] != '\\' || at[1] != 'u')
                    return false;
                at += 2;
                if (!readHex4(at, to, low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                return false;
            }
            appendUtf8(out, code);
            // readHex4 already moved past the digits, and the loop's ++at would skip one more
            // character.
            --at;
            break;
        }
        default:
            return false;
        }
    }
    // The input ended before a closing quote.
    return false;
}

bool FileEntryReader::readInteger(const char*& at, const char* to, std::int64_t& out)
{
    const bool negative = at < to && *at == '-';
    if (negative)
        ++at;
    // Refuses a lone "-" and leading zeros such as "012", while a single "0" passes.
    if (at >= to || *at < '0' || *at > '9' ||
        (*at == '0' && at + 1 < to && at[1] >= '0' && at[1] <= '9'))
        return false;
    std::uint64_t value = 0;
    for (; at < to && *at >= '0' && *at <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(*at - '0');
        // Keeps value * 10 + digit within INT64_MAX, so 9223372036854775807 passes and one more
        // fails, which also refuses INT64_MIN itself.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // A fraction or an exponent: the ordinary reader decides.
    if (at < to && (*at == '.' || *at == 'e' || *at == 'E'))
        return false;
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

// Matches only a prefix, so "nullx" passes here and read then fails on the "x" where it wants a
// comma or brace.
bool FileEntryReader::skipLiteral(const char*& at, const char* to)
{
    for (const char* word : {"true", "false", "null"}) {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(to - at) >= length && std::memcmp(at, word, length) == 0) {
            at += length;
            return true;
        }
    }
    return false;
}

bool FileEntryReader::read(const char* from, const char* to, Entry& entry)
{
    // Members absent from the text keep Entry's defaults.
    entry = Entry();
    const char* at = from;
    skipSpace(at, to);
    if (at >= to || *at != '{')
        return false;
    ++at;
    skipSpace(at, to);
    if (at < to && *at == '}') {
        ++at;
    } else {
        std::string key;
        std::string text;
        for (;;) {
            skipSpace(at, to);
            if (!readString(at, to, key))
                return false;
            skipSpace(at, to);
            if (at >= to || *at != ':')
                return false;
            ++at;
            skipSpace(at, to);
            if (at >= to)
                return false;
            // Wanted keys have fixed types: name and url must be strings, size, time and sent
            // integers, and a literal for any of them is refused.
            const bool wanted =
                key == "name" || key == "url" || key == "size" || key == "time" || key == "sent";
            if (*at == '"') {
                if (!readString(at, to, text) || (wanted && key != "name" && key != "url"))
                    return false;
                // A repeated key overwrites the earlier value.
                if (key == "name")
                    entry.name = text;
                else if (key == "url")
                    entry.url = text;
            } else if (*at == '-' || (*at >= '0' && *at <= '9')) {
                std::int64_t number = 0;
                if (!readInteger(at, to, number) || key == "name" || key == "url")
                    return false;
                if (key == "size") {
                    entry.hasSize = true;
                    entry.size = number;
                } else if (key == "time") {
                    // The value must fit an int before it is narrowed.
                    if (number < INT_MIN || number > INT_MAX)
                        return false;
                    entry.time = static_cast<int>(number);
                } else if (key == "sent") {
                    entry.sent = number;
                }
            } else {
                if (wanted || !skipLiteral(at, to))
                    return false;
            }
            skipSpace(at, to);
            if (at < to && *at == ',') {
                ++at;
                continue;
            }
            if (at < to && *at == '}') {
                ++at;
                break;
            }
            return false;
        }
    }
    skipSpace(at, to);
    // Only whitespace may follow the closing brace.
    return at == to;
}

} // namespace Velkaro
