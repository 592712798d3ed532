#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ParceloraService {

// Reads a state request whose file list runs to many thousand entries without
// building a tree of the list. It takes only the common shape: an object whose
// list member is an array of flat objects holding nothing but "name" (a
// string), "size" and "time" (whole numbers of up to 18 digits), each at most
// once, in any order. Anything else makes it decline, and the caller hands the
// whole text to JsonText::parse, which stays the judge of every odd input: what
// this reader takes, that parser takes too, with the same values.
class FileListText
{
public:
    // One entry as the transfer server reads it: a member of another type
    // counts as absent.
    struct File
    {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t time = 0;
    };

    // True when text has that shape: out is then the object with the list
    // emptied ("[]"), parsed strictly, and files holds the list's entries.
    // False (out and files left as they were) when it has not.
    static bool read(const std::string& text, const std::string& member, Json::Value& out,
                     std::vector<File>& files);

private:
    // The list that starts at at ('['): the position just past it, or npos.
    static std::size_t readList(const std::string& text, std::size_t at, std::vector<File>& files);
    static std::size_t readEntry(const std::string& text, std::size_t at, File& file);
    static std::size_t readString(const std::string& text, std::size_t at, std::string& out);
    static std::size_t readInteger(const std::string& text, std::size_t at, std::int64_t& out);
    // Only the structure of a value that is not the list: the strict parser
    // reads it afterwards.
    static std::size_t skipValue(const std::string& text, std::size_t at);
    static std::size_t skipString(const std::string& text, std::size_t at);
    static std::size_t skipSpace(const std::string& text, std::size_t at);
};

} // namespace ParceloraService
