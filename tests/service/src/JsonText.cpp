/*
 * Wraps jsoncpp. parse checks that the whole text is UTF-8 and then reads it in strict mode with a
 * nesting limit. compact writes a value without indentation, and utf8Length, which FileListText
 * also uses, measures one UTF-8 sequence.
 */
#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace ParceloraService {

// Gives the length of the sequence that starts at at, or 0 when it is cut short, has a bad lead or
// continuation byte, is overlong, encodes a surrogate or goes past U+10FFFF. For example, C3 A9
// decodes to 0xE9, which is at least min 0x80, and gives 2; C0 80 decodes to 0, below min, and
// gives 0.
std::size_t JsonText::utf8Length(const std::string& text, std::size_t at)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t extra;
    unsigned min;
    unsigned cp;
    if (c < 0x80) {
        return 1;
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
        return 0;
    }
    // The last continuation byte, at + extra, must lie inside the text.
    if (at + extra >= text.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

namespace {

// JSON text is UTF-8; the parser itself passes any bytes through inside strings.
bool isUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = JsonText::utf8Length(text, i);
        if (length == 0)
            return false;
        i += length;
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
    // Strict mode, which among other things refuses duplicate keys; FileListText relies on that.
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
        // Exceptions from the reader, such as reaching the stack limit, become a false return with
        // their message.
        error = e.what();
        return false;
    }
}

std::string JsonText::compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation makes the writer put the value on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

} // namespace ParceloraService
