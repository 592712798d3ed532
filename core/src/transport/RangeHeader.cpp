/*
 * Parses the byte positions out of a Range or Content-Range header value. A null value gives a
 * default-constructed header, and any value outside the accepted forms gives the Unreadable form;
 * only a single range is accepted.
 */
#include "velkaro/transport/RangeHeader.h"

#include <cstring>

namespace Velkaro {

namespace {

// Reads a decimal number at text; false when there is none or it does not
// fit in 64 bits.
bool readNumber(const char*& text, std::uint64_t& value)
{
    if (*text < '0' || *text > '9')
        return false;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(*text - '0');
        // Rejects the digit when value * 10 + digit would exceed UINT64_MAX, checked before
        // multiplying.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

void skipSpaces(const char*& text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
}

RangeHeader unreadable()
{
    RangeHeader header;
    header.form = RangeHeader::Form::Unreadable;
    return header;
}

} // namespace

// Accepts only "bytes=first-" or "bytes=first-last", with blanks only before and after.
// "bytes=100-" gives first 100 and no last; "bytes=0-99" gives last 99; "bytes=-500",
// "bytes=0-9,20-29" and "bytes=5-3" are unreadable.
RangeHeader RangeHeader::fromRange(const char* value)
{
    RangeHeader header;
    if (!value)
        return header;
    const char* p = value;
    skipSpaces(p);
    if (std::strncmp(p, "bytes=", 6) != 0)
        return unreadable();
    p += 6;
    if (!readNumber(p, header.first) || *p++ != '-')
        return unreadable();
    // No digits after the dash means an open-ended range.
    header.hasLast = readNumber(p, header.last);
    skipSpaces(p);
    if (*p != '\0' || (header.hasLast && header.last < header.first))
        return unreadable();
    header.form = Form::Bytes;
    return header;
}

RangeHeader RangeHeader::fromContentRange(const char* value)
{
    RangeHeader header;
    if (!value)
        return header;
    const char* p = value;
    skipSpaces(p);
    if (std::strncmp(p, "bytes", 5) != 0 || (p[5] != ' ' && p[5] != '\t'))
        return unreadable();
    p += 5;
    skipSpaces(p);
    if (!readNumber(p, header.first) || *p++ != '-' || !readNumber(p, header.last) || *p++ != '/')
        return unreadable();
    std::uint64_t total = 0;
    if (*p == '*')
        ++p;
    else if (!readNumber(p, total))
        return unreadable();
    skipSpaces(p);
    if (*p != '\0' || header.last < header.first)
        return unreadable();
    header.hasLast = true;
    header.form = Form::Bytes;
    return header;
}

} // namespace Velkaro
