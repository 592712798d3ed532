// Taking one array member out of a JSON object's text, entry by entry.
#include "velkaro/runtime/JsonArraySplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velkaro::JsonArraySplit;

TEST(JsonArraySplit, TakesTheArrayOutAndNamesEachEntry)
{
    // The first case puts ']' and '}' inside strings and nests arrays and objects, so entries must
    // be found by reading strings, not by counting brackets alone. When the key appears twice, the
    // last array is taken. A "file" member inside another object is left alone.
    const struct
    {
        const char* text;
        bool split;
        const char* rest;
        std::vector<std::string> entries;
    } cases[] = {
        {R"({"state":"x","file":[{"a":1},2,"s]",[3,{"b":"}"}]]})",
         true,
         R"({"state":"x","file":[]})",
         {R"({"a":1})", "2", R"("s]")", R"([3,{"b":"}"}])"}},
        {" { \"file\" : [ ] , \"n\" : null } ", true, R"( { "file" : [] , "n" : null } )", {}},
        {R"({"file":[1],"file":[2,3]})", true, R"({"file":[1],"file":[]})", {"2", "3"}},
        {R"({"x":{"file":[1]},"file":["a\"b"]})",
         true,
         R"({"x":{"file":[1]},"file":[]})",
         {R"("a\"b")"}},
        // Nothing to take out, or nothing to be sure of: the ordinary reader
        // gets the whole text.
        {R"({"state":"x"})", false, "", {}},
        {R"({"file":{"a":1}})", false, "", {}},
        {R"({"fi\u006ce":[1]})", false, "", {}},
        {R"([{"file":[1]}])", false, "", {}},
        {R"({"file":[1,2})", false, "", {}},
        {R"({"file":[1,2]],"x":1})", false, "", {}},
        {R"({"file":["unterminated]})", false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        std::string rest;
        std::vector<JsonArraySplit::Span> spans;
        // A false return must leave rest and spans empty. The false cases cover a non-array
        // member, an escaped key, a top-level array, and broken brackets or strings.
        ASSERT_EQ(JsonArraySplit::split(text, "file", rest, spans), c.split);
        if (!c.split) {
            EXPECT_TRUE(rest.empty());
            EXPECT_TRUE(spans.empty());
            continue;
        }
        EXPECT_EQ(rest, c.rest);
        std::vector<std::string> entries;
        for (const auto& span : spans)
            entries.push_back(text.substr(span.first, span.second));
        EXPECT_EQ(entries, c.entries);
    }
}
