/*
 * Wraps jsoncpp for reading and writing object members with defaults, strict parsing, compact
 * output, and masking of secret members before logging. All the getters go through readMember, so
 * a missing member, a non-object or a value of the wrong type yields the caller's default instead
 * of an exception. maskedBodyForLog chains jsonParse, jsonMaskedForLog and jsonToCompactText.
 */
#include "velkaro/runtime/Json.h"

#include "velkaro/runtime/TextCodec.h"

#include <memory>

namespace Velkaro {

namespace {
// Returns def when object is not an object, when it lacks name, or when read throws, as jsoncpp's
// as-conversions do for values they cannot convert.
template <typename T, typename Read>
T readMember(const Json::Value& object, const char* name, T def, Read read)
{
    try {
        if (!object.isObject() || !object.isMember(name))
            return def;
        return read(object[name]);
    } catch (const std::exception&) {
        return def;
    }
}

// These member names are always masked in logs, on top of any names the caller passes in.
bool isSecretMember(const std::string& name)
{
    return name == "password" || name == "access_token" || name == "refresh_token" ||
           name == "authz_key";
}
} // namespace

std::string jsonGetString(const Json::Value& object, const char* name, const char* def)
{
    return readMember<std::string>(object, name, def ? def : "",
                                   [](const Json::Value& v) { return v.asString(); });
}

std::wstring jsonGetWString(const Json::Value& object, const char* name, const wchar_t* def)
{
    return readMember<std::wstring>(object, name, def ? def : L"",
                                    [](const Json::Value& v) { return fromUtf8(v.asString()); });
}

int jsonGetInt(const Json::Value& object, const char* name, int def)
{
    return readMember<int>(object, name, def, [](const Json::Value& v) { return v.asInt(); });
}

int64_t jsonGetInt64(const Json::Value& object, const char* name, int64_t def)
{
    return readMember<int64_t>(object, name, def,
                               [](const Json::Value& v) { return int64_t(v.asInt64()); });
}

uint64_t jsonGetUInt64(const Json::Value& object, const char* name, uint64_t def)
{
    return readMember<uint64_t>(object, name, def,
                                [](const Json::Value& v) { return uint64_t(v.asUInt64()); });
}

bool jsonGetBool(const Json::Value& object, const char* name, bool def)
{
    return readMember<bool>(object, name, def, [](const Json::Value& v) { return v.asBool(); });
}

// An empty string is not written, so the member stays absent rather than holding "".
void jsonSetString(Json::Value& object, const char* name, const std::string& value)
{
    if (!value.empty())
        object[name] = value;
}

void jsonSetWString(Json::Value& object, const char* name, const std::wstring& value)
{
    if (!value.empty())
        object[name] = toUtf8(value);
}

// Only a null pointer is skipped here; an empty C string is still written.
void jsonSetCString(Json::Value& object, const char* name, const char* value)
{
    if (value)
        object[name] = value;
}

void jsonSetWCString(Json::Value& object, const char* name, const wchar_t* value)
{
    if (value)
        object[name] = toUtf8(value);
}

void jsonSetInt(Json::Value& object, const char* name, int value)
{
    object[name] = value;
}

void jsonSetUInt64(Json::Value& object, const char* name, uint64_t value)
{
    object[name] = Json::UInt64(value);
}

void jsonSetBool(Json::Value& object, const char* name, bool value)
{
    object[name] = value;
}

void jsonSetDouble(Json::Value& object, const char* name, double value)
{
    object[name] = value;
}

std::string jsonToCompactText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    // The output ends in a newline, which maskedBodyForLog removes again.
    return Json::writeString(builder, value) + "\n";
}

bool jsonParse(const std::string& text, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // One JSON value and nothing else: a portal's "200 OK" page is no number
    // and a value with text after it is no answer.
    builder["allowComments"] = false;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    // On failure, out is left as it was and the error text is dropped.
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
        return false;
    out = std::move(parsed);
    return true;
}

std::string jsonQuoted(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                quoted += "\\u00";
                quoted += hex[(c >> 4) & 0xf];
                quoted += hex[c & 0xf];
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

// Works on a copy and leaves the input unchanged. The names in more, like the built-in secret
// names, are masked at every depth.
Json::Value jsonMaskedForLog(const Json::Value& value, const std::set<std::string>& more)
{
    if (value.isObject()) {
        Json::Value copy(Json::objectValue);
        for (const auto& name : value.getMemberNames()) {
            // A matching member is replaced whatever its type, but a null stays null. Every other
            // member is copied, with its own contents masked in turn.
            if ((isSecretMember(name) || more.count(name)) && !value[name].isNull())
                copy[name] = "***";
            else
                copy[name] = jsonMaskedForLog(value[name], more);
        }
        return copy;
    }
    if (value.isArray()) {
        Json::Value copy(Json::arrayValue);
        for (const auto& item : value)
            copy.append(jsonMaskedForLog(item, more));
        return copy;
    }
    return value;
}

std::string maskedBodyForLog(const std::string& body, const std::set<std::string>& more)
{
    Json::Value parsed;
    // Empty bodies, text that is not JSON, and bare scalars are logged unchanged.
    if (body.empty() || !jsonParse(body, parsed) || !(parsed.isObject() || parsed.isArray()))
        return body;
    std::string text = jsonToCompactText(jsonMaskedForLog(parsed, more));
    // Drops the newline that jsonToCompactText appends.
    text.pop_back();
    return text;
}

} // namespace Velkaro
