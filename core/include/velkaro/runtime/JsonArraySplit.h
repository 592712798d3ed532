#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Velkaro {

// Takes one array member out of the text of a JSON object without building a
// tree of it, so that an answer with a very long list can be read one entry
// at a time. The split only looks at the structure; the texts it hands back
// are parsed by the ordinary reader.
class JsonArraySplit
{
public:
    using Span = std::pair<std::size_t, std::size_t>;

    // When text is an object whose member name (written without escapes) is
    // an array: rest is the object with that array emptied ("[]"), and
    // elements holds the position and length of each entry's text. Returns
    // false (and changes nothing) when the member is not there, or the text
    // is not well-formed enough to tell.
    static bool split(const std::string& text, const std::string& name, std::string& rest,
                      std::vector<Span>& elements);

private:
    // The position just past the value that starts at at, or npos.
    static std::size_t skipValue(const std::string& text, std::size_t at);
    static std::size_t skipString(const std::string& text, std::size_t at);
    static std::size_t skipSpace(const std::string& text, std::size_t at);
};

} // namespace Velkaro
