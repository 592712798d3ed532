#pragma once

#include <cstdint>
#include <string>

namespace Velkaro {

// Reads one file entry of a state exchange's answer straight from its JSON
// text, so that a list of many thousand entries builds no JSON tree. It takes
// only flat objects of plain members with whole numbers where numbers belong;
// anything else (nested values, fractions, numbers out of range, other types
// where "name", "url", "size", "time" or "sent" are expected) is left to the
// ordinary reader, which gives the same result more slowly.
class FileEntryReader
{
public:
    struct Entry
    {
        std::string name;
        std::string url;
        bool hasSize = false;
        std::int64_t size = 0;
        int time = 0;
        std::int64_t sent = -1;
    };

    // False when the text is not such an entry (nothing is then promised
    // about entry).
    static bool read(const char* from, const char* to, Entry& entry);

private:
    static bool readString(const char*& at, const char* to, std::string& out);
    static bool readInteger(const char*& at, const char* to, std::int64_t& out);
    static bool skipLiteral(const char*& at, const char* to);
    static void skipSpace(const char*& at, const char* to);
};

} // namespace Velkaro
