/*
 * Checks the runtime's text helpers against fixed tables: URL escaping, Base64 without padding and
 * its lenient decoder, MD5 as lowercase hex, and UTF-8 to wide-string conversion. It also checks
 * the JSON helpers: readers that fall back to the caller's default, setters that leave empty text
 * out, and log copies that hide secret values at any depth.
 */
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"

#include <gtest/gtest.h>

using namespace Velkaro;

TEST(Codecs, UrlEncodeEscapesLikeTheServiceExpects)
{
    // Letters, digits, '-', '_', '.' and '*' pass through and a space becomes '+'. Everything
    // else, '~' and each byte of a multibyte sequence included, becomes %XX in upper-case hex.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"a b*c~d", "a+b*c%7Ed"},
        {"123456", "123456"},
        {"A-Z_a.z", "A-Z_a.z"},
        {"/?&=+%", "%2F%3F%26%3D%2B%25"},
        {"\xED\x95\x9C", "%ED%95%9C"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
    // The wide text is turned into UTF-8 first, so the one character becomes the two escaped bytes
    // %C3%A9.
    EXPECT_EQ(urlEncodeW(L"\u00e9 x"), "%C3%A9+x");
}

TEST(Codecs, Base64EncodesWithoutPadding)
{
    // Three bytes give four characters, and a short tail gives two or three with no '=': "a" gives
    // "YQ", and "abcd" gives "YWJj" plus "ZA".
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a", "YQ"},
        {"ab", "YWI"},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
        {"device-1:p@ss", "ZGV2aWNlLTE6cEBzcw"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64EncodeString(c.in), c.out);
        EXPECT_EQ(base64DecodeString(c.out), c.in) << c.out;
    }
}

TEST(Codecs, Base64DecodeTreatsPaddingAsZeroAndStopsAtForeignCharacters)
{
    // '=' is read as a zero value, not as an end mark. "YQ==" is four characters and so decodes to
    // three bytes: the 'a' and two NULs.
    EXPECT_EQ(base64DecodeString("YQ=="), std::string("a\0\0", 3));
    EXPECT_EQ(base64DecodeString("YWI="), std::string("ab\0", 3));
    // Decoding stops at the first character outside the alphabet, a space as well as '!', and
    // drops everything after it.
    EXPECT_EQ(base64DecodeString("YWJj!ZGVm"), "abc");
    EXPECT_EQ(base64DecodeString("YWJj ZGVm"), "abc");
    EXPECT_TRUE(base64Decode(nullptr).empty());
}

TEST(Codecs, Md5HexIsTheStandardDigest)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(md5HexW(L"abc"), md5Hex("abc"));
    EXPECT_EQ(md5HexW(L"\u00e9"), md5Hex("\xC3\xA9"));
}

TEST(TextCodec, RoundTripsAndSkipsInvalidSequences)
{
    const std::wstring wide = L"Gr\u00fc\u00dfe \uD55C\uAD6D \U0001F600";
    EXPECT_EQ(fromUtf8(toUtf8(wide)), wide);
    EXPECT_EQ(fromUtf8("ab\xff" "cd"), L"abcd");
    // Plain ASCII, control characters and NUL included, is the same in both forms.
    const std::string plain("dir/a\0b\t\x7f.txt", 13);
    EXPECT_EQ(fromUtf8(plain), std::wstring(plain.begin(), plain.end()));
    EXPECT_EQ(toUtf8(fromUtf8(plain)), plain);
    // A code point that is no character is skipped wherever it stands.
    EXPECT_EQ(toUtf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "ab");
    EXPECT_EQ(toUtf8(std::wstring(L"a") + wchar_t(0x110000) + L"b"), "ab");
}

TEST(Json, ReadersFallBackToDefaults)
{
    Json::Value obj;
    // "big" lies outside the int range, so jsonGetInt returns its default while the 64-bit readers
    // return the value exactly.
    jsonParse(R"({"s":"text","i":42,"big":9007199254740993,"b":true,"o":{"x":1},"n":null})", obj);

    EXPECT_EQ(jsonGetString(obj, "s", "d"), "text");
    EXPECT_EQ(jsonGetString(obj, "missing", "d"), "d");
    EXPECT_EQ(jsonGetString(obj, "o", "d"), "d");
    EXPECT_EQ(jsonGetWString(obj, "s", L"d"), L"text");
    EXPECT_EQ(jsonGetInt(obj, "i", -1), 42);
    EXPECT_EQ(jsonGetInt(obj, "s", -1), -1);
    EXPECT_EQ(jsonGetInt(obj, "big", -1), -1);
    EXPECT_EQ(jsonGetInt64(obj, "big", -1), 9007199254740993LL);
    EXPECT_EQ(jsonGetUInt64(obj, "big", 0), 9007199254740993ULL);
    EXPECT_TRUE(jsonGetBool(obj, "b", false));
    EXPECT_TRUE(jsonGetBool(obj, "o", true));

    Json::Value notAnObject("plain");
    EXPECT_EQ(jsonGetString(notAnObject, "s", "d"), "d");
    EXPECT_EQ(jsonGetInt(Json::Value(Json::arrayValue), "i", 7), 7);
}

TEST(Json, TextSettersLeaveEmptyValuesOut)
{
    Json::Value obj(Json::objectValue);
    jsonSetString(obj, "empty", "");
    jsonSetWString(obj, "wempty", L"");
    jsonSetCString(obj, "null", nullptr);
    jsonSetWCString(obj, "wnull", nullptr);
    EXPECT_TRUE(obj.getMemberNames().empty());

    jsonSetString(obj, "s", "v");
    jsonSetWString(obj, "w", L"\u00e9");
    // Unlike jsonSetString with "", an empty but non-null C string is stored, as the check below
    // shows.
    jsonSetCString(obj, "c", "");
    jsonSetInt(obj, "i", 0);
    jsonSetUInt64(obj, "u", 1ULL << 40);
    jsonSetBool(obj, "b", false);
    EXPECT_EQ(obj["w"].asString(), "\xC3\xA9");
    EXPECT_EQ(obj["c"].asString(), "");
    EXPECT_EQ(jsonToCompactText(obj),
              "{\"b\":false,\"c\":\"\",\"i\":0,\"s\":\"v\",\"u\":1099511627776,\"w\":\"\xC3\xA9\"}\n");
}

TEST(Json, LogCopiesMaskSecretsAtAnyDepth)
{
    Json::Value obj;
    jsonParse(R"({"id":"dev","password":"p1","inner":{"access_token":"t","list":[{"refresh_token":"r"}]},"authz_key":"k"})",
              obj);
    const std::string text = jsonToCompactText(jsonMaskedForLog(obj));
    for (const char* secret : {"\"p1\"", "\"t\"", "\"r\"", "\"k\""})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("\"id\":\"dev\""), std::string::npos);

    // A caller can hide further members, here a partner's device id.
    const std::string partner =
        maskedBodyForLog(R"({"device_id":"share-9","list":[{"device_id":"x"}],"id":"k"})",
                         {"device_id"});
    // Extra names are masked at every depth as well. The output lists members by sorted name, so
    // id comes before list.
    EXPECT_EQ(partner, R"({"device_id":"***","id":"k","list":[{"device_id":"***"}]})");

    EXPECT_EQ(maskedBodyForLog("not json password=1"), "not json password=1");
    EXPECT_EQ(maskedBodyForLog(R"({"password":"x"})"), R"({"password":"***"})");
}
