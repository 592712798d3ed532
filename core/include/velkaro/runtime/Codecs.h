#pragma once

#include <string>
#include <vector>

namespace Velkaro {

// URL encoding of path arguments: everything but A-Z a-z 0-9 - . _ becomes
// %XX, except that a space becomes "+" and "*" stays literal ("~" is escaped).
std::string urlEncode(const std::string& text);
std::string urlEncodeW(const std::wstring& text);

// Base64 with the standard alphabet and no "=" padding; the service accepts
// the unpadded form.
std::string base64Encode(const void* bytes, size_t length);
std::string base64EncodeString(const std::string& bytes);
// The inverse. "=" decodes as a zero value; decoding stops at the first
// character outside the alphabet.
std::vector<unsigned char> base64Decode(const char* text);
std::string base64DecodeString(const std::string& text);

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& bytes);
std::string md5HexW(const std::wstring& text);

} // namespace Velkaro
