/*
 * Reads a state request's JSON object by hand, so that a huge file list becomes a vector of File
 * entries rather than a Json::Value tree. read walks the top-level members. It passes other values
 * to skipValue, which checks only their structure, and hands the chosen member's array to
 * readList. readList calls readEntry for each object, and readEntry uses readString and
 * readInteger for the three known keys. Every helper returns the position just past what it read,
 * or npos, and npos travels up until read returns false. Afterwards the text, with the list
 * replaced by "[]", goes to JsonText::parse, so the strict parser still checks everything except
 * the entries.
 */
#include "FileListText.h"

#include "JsonText.h"
#include "UrlCodec.h"

namespace ParceloraService {

namespace {

constexpr std::size_t npos = std::string::npos;

// More digits than this may not fit the types the entries are read into; the
// strict parser decides for those.
constexpr int MaxDigits = 18;

// Encodes code as UTF-8 in one to three bytes. readString never passes a surrogate or anything
// above 0xFFFF, so no four-byte form is needed. For example, 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// Returns the first position at or after at that is not JSON whitespace, or text.size() when only
// whitespace remains.
std::size_t FileListText::skipSpace(const std::string& text, std::size_t at)
{
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// Expects text[at] to be the opening quote. Returns the position just past the closing quote, or
// npos if the text ends first; the content is not checked.
std::size_t FileListText::skipString(const std::string& text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        // The byte after a backslash is stepped over whatever it is, so an escaped quote does not
        // end the string.
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return npos;
}

// Finds where one value ends without checking its contents. A string ends through skipString, an
// object or array through a stack of its open brackets, and anything else at the next delimiter or
// whitespace.
std::size_t FileListText::skipValue(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return npos;
    if (text[at] == '"')
        return skipString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        // Holds each unclosed '{' or '[' in order, so a closing bracket must match the last one:
        // in "[{]" the ']' meets '{' and npos is returned.
        std::string open;
        while (at < text.size()) {
            const char c = text[at];
            // Strings are skipped whole so that brackets inside them are not counted; continue
            // avoids the ++at because skipString has already moved past the closing quote.
            if (c == '"') {
                at = skipString(text, at);
                if (at == npos)
                    return npos;
                continue;
            }
            if (c == '{' || c == '[') {
                open += c;
            } else if (c == '}' || c == ']') {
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
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
           text[at] != ' ' && text[at] != '\t' && text[at] != '\n' && text[at] != '\r')
        ++at;
    // An empty run, such as a ',' or the end of the text where a value belongs, is no value.
    return at == from ? npos : at;
}

// Decodes the JSON string whose quote is at at into out and returns the position after the closing
// quote, or npos. Plain ASCII is copied in runs, and bytes of 0x80 and up must form a sequence
// that JsonText::utf8Length accepts. Raw control bytes and unknown escapes are refused. out may
// hold a partial string when npos is returned.
std::size_t FileListText::readString(const std::string& text, std::size_t at, std::string& out)
{
    out.clear();
    if (at >= text.size() || text[at] != '"')
        return npos;
    ++at;
    for (;;) {
        // The plain run up to the next quote, escape or byte to look at.
        const std::size_t from = at;
        while (at < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++at;
        }
        out.append(text, from, at - from);
        if (at >= text.size())
            return npos;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"')
            return at + 1;
        if (c < 0x20)
            return npos;
        if (c >= 0x80) {
            const std::size_t length = JsonText::utf8Length(text, at);
            if (length == 0)
                return npos;
            out.append(text, at, length);
            at += length;
            continue;
        }
        // A backslash as the last byte of the text fails here.
        if (++at >= text.size())
            return npos;
        switch (text[at]) {
        case '"':
        case '\\':
        case '/':
            out += text[at];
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
            // at points at 'u', so 'u' and its four hex digits need size - at to be at least 5.
            if (text.size() - at < 5)
                return npos;
            unsigned code = 0;
            for (std::size_t i = 1; i <= 4; ++i) {
                const int digit = UrlCodec::hexValue(text[at + i]);
                if (digit < 0)
                    return npos;
                code = code * 16 + static_cast<unsigned>(digit);
            }
            // Surrogates, paired or not, are the strict parser's to judge.
            if (code >= 0xD800 && code <= 0xDFFF)
                return npos;
            appendUtf8(out, code);
            // This leaves at on the last hex digit; the ++at after the switch steps past it.
            at += 4;
            break;
        }
        default:
            return npos;
        }
        ++at;
    }
}

// Reads an optional '-' and decimal digits into out and returns the position after them. A missing
// digit, a leading zero as in "012", a 19th digit or a following '.', 'e' or 'E' gives npos. With
// at most 18 digits the value stays below 10^18, so neither the accumulation nor the negation can
// overflow int64.
std::size_t FileListText::readInteger(const std::string& text, std::size_t at, std::int64_t& out)
{
    const bool negative = at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    const std::size_t from = at;
    std::int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // This is checked before the digit is added: at - from counts the digits already read, so
        // the 19th digit fails.
        if (at - from == MaxDigits)
            return npos;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    // "0" alone passes, but "00" and "012" are not JSON numbers.
    if (at == from || (text[from] == '0' && at - from > 1))
        return npos;
    // A fraction or an exponent: the strict parser decides.
    if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E'))
        return npos;
    out = negative ? -value : value;
    return at;
}

// Reads one flat object into file, which is reset first so that missing keys keep their defaults.
// Only name, size and time are accepted, each at most once; any other key or a repeat returns
// npos, and read then declines.
std::size_t FileListText::readEntry(const std::string& text, std::size_t at, File& file)
{
    file = File();
    if (at >= text.size() || text[at] != '{')
        return npos;
    at = skipSpace(text, at + 1);
    // An empty object {} is an entry with an empty name and zero size and time.
    if (at < text.size() && text[at] == '}')
        return at + 1;
    bool hasName = false;
    bool hasSize = false;
    bool hasTime = false;
    for (;;) {
        // Member names are plain words here; one with escapes is no name this
        // reader knows.
        if (at >= text.size() || text[at] != '"')
            return npos;
        const std::size_t keyEnd = text.find('"', at + 1);
        if (keyEnd == npos)
            return npos;
        const char* name = text.data() + at + 1;
        const std::size_t length = keyEnd - at - 1;
        at = skipSpace(text, keyEnd + 1);
        if (at >= text.size() || text[at] != ':')
            return npos;
        at = skipSpace(text, at + 1);
        // When length is 4, keyEnd - 4 is at + 1, the first byte of the key.
        if (length == 4 && text.compare(keyEnd - 4, 4, "name") == 0) {
            if (hasName)
                return npos;
            hasName = true;
            at = readString(text, at, file.name);
        } else if (length == 4 && (text.compare(keyEnd - 4, 4, "size") == 0 ||
                                   text.compare(keyEnd - 4, 4, "time") == 0)) {
            // Only "size" and "time" reach this point, so the first letter tells them apart.
            const bool isSize = name[0] == 's';
            bool& seen = isSize ? hasSize : hasTime;
            if (seen)
                return npos;
            seen = true;
            std::int64_t number = 0;
            at = readInteger(text, at, number);
            // A negative size is stored as 0 (size -5 gives 0), while time keeps its sign.
            if (isSize)
                file.size = number < 0 ? 0 : static_cast<std::uint64_t>(number);
            else
                file.time = number;
        } else {
            return npos;
        }
        // Catches npos from the readString or readInteger call for the value just read.
        if (at == npos)
            return npos;
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',') {
            at = skipSpace(text, at + 1);
            continue;
        }
        if (at < text.size() && text[at] == '}')
            return at + 1;
        return npos;
    }
}

// at must point at '['. Entries are appended one at a time, so files may hold some entries when
// npos is returned; read keeps them in a local vector and passes them on only on success.
std::size_t FileListText::readList(const std::string& text, std::size_t at,
                                   std::vector<File>& files)
{
    at = skipSpace(text, at + 1);
    // An empty array gives no entries.
    if (at < text.size() && text[at] == ']')
        return at + 1;
    for (;;) {
        File file;
        at = readEntry(text, at, file);
        if (at == npos)
            return npos;
        files.push_back(std::move(file));
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',') {
            at = skipSpace(text, at + 1);
            continue;
        }
        if (at < text.size() && text[at] == ']')
            return at + 1;
        return npos;
    }
}

// True only when text is an object whose member holds an array that readList accepts, and the rest
// of the text parses strictly as an object. out and files are assigned only at the very end, so a
// false return leaves them untouched.
bool FileListText::read(const std::string& text, const std::string& member, Json::Value& out,
                        std::vector<File>& files)
{
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return false;
    at = skipSpace(text, at + 1);
    std::size_t listFrom = npos;
    std::size_t listTo = npos;
    std::vector<File> listed;
    while (at < text.size() && text[at] != '}') {
        if (text[at] != '"')
            return false;
        const std::size_t keyEnd = skipString(text, at);
        if (keyEnd == npos)
            return false;
        // Compares the raw bytes between the quotes with member: for "files" the quotes are at at
        // and keyEnd - 1, so the length is keyEnd - at - 2 = 5.
        const bool isList = text.compare(at + 1, keyEnd - at - 2, member) == 0;
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return false;
        at = skipSpace(text, at + 1);
        std::size_t valueEnd;
        // A member of that name whose value is not an array is skipped like any other value. If no
        // array is found, the check after the loop returns false.
        if (isList && at < text.size() && text[at] == '[') {
            // Twice is refused; the strict parser says so in its words.
            if (listFrom != npos)
                return false;
            // A capacity guess of one entry per 48 bytes of text, which limits regrowth for long
            // lists.
            listed.reserve(text.size() / 48);
            valueEnd = readList(text, at, listed);
            // listFrom and listTo mark the array's span [start, end), so that it can be cut out
            // afterwards.
            listFrom = at;
            listTo = valueEnd;
        } else {
            valueEnd = skipValue(text, at);
        }
        if (valueEnd == npos)
            return false;
        at = skipSpace(text, valueEnd);
        // After a comma, the loop ends if '}' follows; otherwise the next key is expected.
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        else if (at >= text.size() || text[at] != '}')
            return false;
    }
    // No list was found, so read declines and the caller parses the whole text.
    if (listFrom == npos)
        return false;

    // The rest is small: the strict parser reads it whole. With the list's
    // place kept as "[]", it also sees a second member of the same name.
    std::string rest;
    // The whole length minus the list's span, plus two bytes for "[]".
    rest.reserve(text.size() - (listTo - listFrom) + 2);
    rest.append(text, 0, listFrom);
    rest += "[]";
    rest.append(text, listTo, npos);
    Json::Value value;
    std::string error;
    if (!JsonText::parse(rest, value, error) || !value.isObject())
        return false;
    const Json::Value* list = value.find(member.data(), member.data() + member.size());
    // The member must come back as the empty array put in its place; any other result, such as a
    // differing value under a duplicate name, means the strict reading disagrees with this one.
    if (!list || !list->isArray() || !list->empty())
        return false;
    out = std::move(value);
    files = std::move(listed);
    return true;
}

} // namespace ParceloraService
