#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace ParceloraService {

namespace {

// JSON text is UTF-8; the parser itself passes any bytes through inside strings.
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

bool JsonText::parse(const std::string& text, Json::Value& out, std::string& error)
{
    if (!isUtf8(text)) {
        error = "the body is not UTF-8";
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // Deeply nested input must be refused, not recursed into until the stack ends.
    builder["stackLimit"] = 200;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        Json::Value value;
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &error))
            return false;
        out = std::move(value);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string JsonText::compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

} // namespace ParceloraService
