#pragma once

#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>

namespace Velkaro {

// Readers never throw: a missing member, a non-object or a member of another
// type gives the default.
std::string jsonGetString(const Json::Value& object, const char* name, const char* def);
std::wstring jsonGetWString(const Json::Value& object, const char* name, const wchar_t* def);
int jsonGetInt(const Json::Value& object, const char* name, int def);
int64_t jsonGetInt64(const Json::Value& object, const char* name, int64_t def);
uint64_t jsonGetUInt64(const Json::Value& object, const char* name, uint64_t def);
bool jsonGetBool(const Json::Value& object, const char* name, bool def);

// Text setters leave the member out when there is nothing to send.
void jsonSetString(Json::Value& object, const char* name, const std::string& value);
void jsonSetWString(Json::Value& object, const char* name, const std::wstring& value);
void jsonSetCString(Json::Value& object, const char* name, const char* value);
void jsonSetWCString(Json::Value& object, const char* name, const wchar_t* value);
void jsonSetInt(Json::Value& object, const char* name, int value);
void jsonSetUInt64(Json::Value& object, const char* name, uint64_t value);
void jsonSetBool(Json::Value& object, const char* name, bool value);
void jsonSetDouble(Json::Value& object, const char* name, double value);

// One-line JSON text with a trailing newline, as the service receives it.
std::string jsonToCompactText(const Json::Value& value);
// Exactly one JSON value, with nothing but white space around it; out is
// left as it was when the text is anything else.
bool jsonParse(const std::string& text, Json::Value& out);
// A UTF-8 string as a JSON string literal, quotes included, escaped the way
// jsonToCompactText writes it.
std::string jsonQuoted(const std::string& text);

// A copy fit for a log line: the values of secret members ("password",
// "access_token", "refresh_token", "authz_key", and any further names the
// caller adds), at any depth, replaced by "***".
Json::Value jsonMaskedForLog(const Json::Value& value, const std::set<std::string>& more = {});
// The same for a body that may or may not be JSON; text that is not JSON is
// returned as it is.
std::string maskedBodyForLog(const std::string& body, const std::set<std::string>& more = {});

} // namespace Velkaro
