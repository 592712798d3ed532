/*
 * Cuts one array member out of a top-level JSON object without parsing the object fully. split
 * returns the rest of the text with that array emptied to [], plus the offset and length of each
 * element in the original text. Each skip helper takes a start index and returns the index just
 * past one run of whitespace, one string or one value, or npos when the text ends or the brackets
 * do not match.
 */
#include "velkaro/runtime/JsonArraySplit.h"

namespace Velkaro {

namespace {
constexpr std::size_t npos = std::string::npos;
} // namespace

std::size_t JsonArraySplit::skipSpace(const std::string& text, std::size_t at)
{
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// at points at the opening quote. A backslash skips the character after it, so an escaped quote
// does not end the string.
std::size_t JsonArraySplit::skipString(const std::string& text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return npos;
}

std::size_t JsonArraySplit::skipValue(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return npos;
    if (text[at] == '"')
        return skipString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        std::vector<char> open;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = skipString(text, at);
                if (at == npos)
                    return npos;
                continue;
            }
            if (c == '{' || c == '[') {
                open.push_back(c);
            } else if (c == '}' || c == ']') {
                // A closing bracket must match the last one opened, so "[}" gives npos. Strings
                // are skipped whole, so brackets inside them are not counted.
                if (open.empty() || (c == '}') != (open.back() == '{'))
                    return npos;
                open.pop_back();
                if (open.empty())
                    return at + 1;
            }
            ++at;
        }
        return npos;
    }
    // A number or a literal ends where the structure goes on.
    const std::size_t from = at;
    // Numbers and literals are only delimited, not checked.
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
           text[at] != ' ' && text[at] != '\t' && text[at] != '\n' && text[at] != '\r')
        ++at;
    return at == from ? npos : at;
}

bool JsonArraySplit::split(const std::string& text, const std::string& name, std::string& rest,
                           std::vector<Span>& elements)
{
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return false;
    at = skipSpace(text, at + 1);
    // The last member of that name counts, as for the ordinary reader.
    Span found{npos, 0};
    // An empty object has no member to split.
    if (at < text.size() && text[at] == '}')
        return false;
    for (;;) {
        if (at >= text.size() || text[at] != '"')
            return false;
        const std::size_t keyEnd = skipString(text, at);
        if (keyEnd == npos)
            return false;
        const std::string key = text.substr(at + 1, keyEnd - at - 2);
        // A name written with escapes could be this one: only the
        // ordinary reader can tell.
        if (key.find('\\') != std::string::npos)
            return false;
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return false;
        at = skipSpace(text, at + 1);
        const std::size_t valueEnd = skipValue(text, at);
        if (valueEnd == npos)
            return false;
        // A later member of that name whose value is not an array clears an earlier match.
        if (key == name)
            found = text[at] == '[' ? Span{at, valueEnd - at} : Span{npos, 0};
        at = skipSpace(text, valueEnd);
        if (at < text.size() && text[at] == ',') {
            at = skipSpace(text, at + 1);
            continue;
        }
        if (at < text.size() && text[at] == '}')
            break;
        return false;
    }
    if (found.first == npos)
        return false;

    std::vector<Span> entries;
    // end is the index of the array's closing bracket. An empty array yields no elements and still
    // succeeds.
    const std::size_t end = found.first + found.second - 1;
    at = skipSpace(text, found.first + 1);
    while (at < end) {
        const std::size_t entryEnd = skipValue(text, at);
        if (entryEnd == npos || entryEnd > end)
            return false;
        entries.emplace_back(at, entryEnd - at);
        at = skipSpace(text, entryEnd);
        if (at < end && text[at] == ',')
            at = skipSpace(text, at + 1);
        else if (at != end)
            return false;
    }
    // rest and elements are written only on success. Example: {"a":1,"items":[1,{"x":2}]} with
    // name "items" gives rest {"a":1,"items":[]} and the elements (16,1) and (18,7).
    rest.reserve(text.size() - found.second + 2);
    rest.assign(text, 0, found.first);
    rest += "[]";
    rest.append(text, found.first + found.second, npos);
    elements = std::move(entries);
    return true;
}

} // namespace Velkaro
