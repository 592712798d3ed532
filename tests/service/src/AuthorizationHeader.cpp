/*
 * Splits an Authorization value into its scheme and credentials without checking them against
 * State. A present value becomes Malformed unless it reads "Bearer <token>" or "Basic <Base64 of
 * id:password>", and an absent header stays Absent.
 */
#include "AuthorizationHeader.h"

#include "Base64.h"

#include <algorithm>
#include <cctype>

namespace ParceloraService {

namespace {

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    // Example: "  ab \t" gives b = 2 and e = 3, so "ab".
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

AuthorizationHeader AuthorizationHeader::parse(bool present, const std::string& value)
{
    AuthorizationHeader h;
    if (!present)
        return h;
    // The header was sent, so every early return below reports Malformed.
    h.kind = Kind::Malformed;

    std::string v = trimmed(value);
    // Only a space ends the scheme name, so "Bearer\ttoken" has no split and stays Malformed.
    size_t space = v.find(' ');
    if (space == std::string::npos)
        return h;
    // Scheme names are case-insensitive in HTTP.
    std::string scheme = lower(v.substr(0, space));
    std::string rest = trimmed(v.substr(space + 1));
    if (rest.empty())
        return h;

    if (scheme == "bearer") {
        h.kind = Kind::Bearer;
        h.token = rest;
    } else if (scheme == "basic") {
        auto decoded = Base64::decode(rest);
        if (!decoded)
            return h;
        // Only the first colon splits: "d1:a:b" gives device "d1" and password "a:b".
        size_t colon = decoded->find(':');
        if (colon == std::string::npos)
            return h;
        h.kind = Kind::Basic;
        h.deviceId = decoded->substr(0, colon);
        h.password = decoded->substr(colon + 1);
    }
    return h;
}

} // namespace ParceloraService
