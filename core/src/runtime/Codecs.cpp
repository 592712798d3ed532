/*
 * Converts text and bytes into URL-encoded, base64 and MD5-hex forms, with wide-string variants
 * that go through UTF-8 first. Base64 uses one bit buffer in both directions: encoding feeds in 8
 * bits at a time and drains 6, and decoding does the reverse. URL encoding rests on libcurl's
 * escaper, and MD5 rests on OpenSSL's EVP digest.
 */
#include "velkaro/runtime/Codecs.h"

#include "velkaro/runtime/TextCodec.h"

#include <boost/algorithm/string/replace.hpp>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace Velkaro {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one base64 character to its 6-bit value. '=' maps to 0 and any other character to -1, which
// stops base64Decode.
int base64Value(char c)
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
    if (c == '=')
        return 0;
    return -1;
}
} // namespace

// libcurl escapes every byte outside letters, digits and -._~, then spaces are rewritten as '+',
// '*' is kept literal and '~' becomes %7E; for example "a b~" becomes "a+b%7E". The result is
// empty when libcurl cannot start or cannot escape.
std::string urlEncode(const std::string& text)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::string();
    char* escaped = curl_easy_escape(curl.get(), text.data(), static_cast<int>(text.size()));
    if (!escaped)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    boost::algorithm::replace_all(result, "%20", "+");
    boost::algorithm::replace_all(result, "%2A", "*");
    boost::algorithm::replace_all(result, "~", "%7E");
    return result;
}

std::string urlEncodeW(const std::wstring& text)
{
    return urlEncode(toUtf8(text));
}

std::string base64Encode(const void* bytes, size_t length)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // The output needs one character per 6 bits, rounded up, and no '=' padding is ever added.
    out.reserve((length * 8 + 5) / 6);
    unsigned int buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        buffer = (buffer << 8) | in[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
        }
    }
    // Leftover bits are left-aligned into one last character. The single byte 'M' (0x4D) gives 'T'
    // from its top six bits and 'Q' from the remaining two shifted up, so "TQ".
    if (bits > 0)
        out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

std::string base64EncodeString(const std::string& bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

std::vector<unsigned char> base64Decode(const char* text)
{
    std::vector<unsigned char> out;
    if (!text)
        return out;
    unsigned int buffer = 0;
    int bits = 0;
    for (const char* p = text; *p; ++p) {
        int value = base64Value(*p);
        // Decoding stops at the first character outside the alphabet and keeps the bytes completed
        // so far.
        if (value < 0)
            break;
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::string base64DecodeString(const std::string& text)
{
    std::vector<unsigned char> bytes = base64Decode(text.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest failure gives an empty string; otherwise each digest byte becomes two lowercase hex
    // digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0F]);
    }
    return out;
}

std::string md5HexW(const std::wstring& text)
{
    return md5Hex(toUtf8(text));
}

} // namespace Velkaro
