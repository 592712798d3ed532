// The file-list reader against the strict parser: whatever the reader takes,
// the strict parser takes with the same values; the shapes clients send are
// taken by the reader; everything odd is left to the strict parser.

#include "FileListText.h"
#include "JsonText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

using ParceloraService::FileListText;
using ParceloraService::JsonText;

namespace {

struct Case
{
    Case(const char* what, std::string list, bool taken,
         std::string before = R"("state":"transfer","key":"123456",)", std::string after = "")
        : what(what), list(std::move(list)), taken(taken), before(std::move(before)),
          after(std::move(after))
    {
    }

    const char* what;
    std::string list;
    // The reader is to take it (the strict parser decides either way).
    bool taken;
    // Members around the list.
    std::string before;
    std::string after;
};

std::string body(const Case& c)
{
    return "{" + c.before + R"("file":)" + c.list + c.after + "}";
}

// An entry as the transfer server reads it from a tree.
FileListText::File fromTree(const Json::Value& f)
{
    FileListText::File file;
    if (f.isObject()) {
        file.name = f["name"].isString() ? f["name"].asString() : std::string();
        file.size = f["size"].isUInt64() ? f["size"].asUInt64() : 0;
        file.time = f["time"].isInt64() ? f["time"].asInt64() : 0;
    }
    return file;
}

class FileListTextTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(FileListTextTest, TakesWhatTheStrictParserTakesWithTheSameValues)
{
    const Case& c = GetParam();
    const std::string text = body(c);
    Json::Value fast;
    std::vector<FileListText::File> files;
    const bool taken = FileListText::read(text, "file", fast, files);
    EXPECT_EQ(taken, c.taken) << text;

    Json::Value strict;
    std::string error;
    const bool parsed = JsonText::parse(text, strict, error);
    if (!taken) {
        EXPECT_TRUE(fast.isNull());
        EXPECT_TRUE(files.empty());
        return;
    }
    ASSERT_TRUE(parsed) << text;
    ASSERT_TRUE(strict.isObject());
    const Json::Value& list = strict["file"];
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(files.size(), list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const FileListText::File expected = fromTree(list[i]);
        EXPECT_EQ(files[i].name, expected.name) << i;
        EXPECT_EQ(files[i].size, expected.size) << i;
        EXPECT_EQ(files[i].time, expected.time) << i;
    }
    Json::Value rest = strict;
    rest["file"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(fast, rest);
}

const std::string Plain = R"({"name":"a.txt","size":1024,"time":1500000000})";

INSTANTIATE_TEST_SUITE_P(
    Shapes, FileListTextTest,
    ::testing::Values(
        // The shapes clients send.
        Case{"plain", "[" + Plain + "," + Plain + "]", true}, Case{"empty list", "[]", true},
        Case{"empty entry", "[{}]", true},
        Case{"members in another order", R"([{"time":7,"size":3,"name":"b"}])", true},
        Case{"members missing", R"([{"size":3},{"name":"x"},{"time":-5}])", true},
        Case{"white space everywhere", " [ { \"name\" : \"a\" ,\n\t\"size\"\r: 1 } , {} ] ", true,
             " \"state\" : \"transfer\" , "},
        Case{"list first", "[" + Plain + "]", true, "", R"(,"state":"transfer")"},
        Case{"list alone", "[" + Plain + "]", true, ""},
        Case{"UTF-8 names", R"([{"name":"폴더/ファイル😀.txt","size":1}])", true},
        // Escapes.
        Case{"simple escapes", R"([{"name":"a\"b\\c\/d\b\f\n\r\t","size":1}])", true},
        Case{"unicode escapes", R"([{"name":"\u0041\u00e9\u4e2D\uFFFF","size":1}])", true},
        Case{"escaped nul", R"([{"name":"a\u0000b","size":1}])", true},
        Case{"surrogate pair", R"([{"name":"\ud83d\ude00","size":1}])", false},
        Case{"lone high surrogate", R"([{"name":"\ud83d","size":1}])", false},
        Case{"lone low surrogate", R"([{"name":"\ude00","size":1}])", false},
        Case{"short unicode escape", R"([{"name":"\u12","size":1}])", false},
        Case{"bad hex", R"([{"name":"\u12g4","size":1}])", false},
        Case{"unknown escape", R"([{"name":"\x41","size":1}])", false},
        Case{"raw control character", "[{\"name\":\"a\tb\",\"size\":1}]", false},
        Case{"escaped member name", R"([{"n\u0061me":"a","size":1}])", false},
        Case{"escaped list name", "[" + Plain + "]", false, R"("fil\u0065":[],)"},
        // Members.
        Case{"duplicate member", R"([{"name":"a","name":"b"}])", false},
        Case{"duplicate size", R"([{"size":1,"size":2}])", false},
        Case{"unknown member", R"([{"name":"a","size":1,"mode":"x"}])", false},
        Case{"name of another type", R"([{"name":5,"size":1}])", false},
        Case{"size of another type", R"([{"name":"a","size":"1"}])", false},
        Case{"size null", R"([{"name":"a","size":null}])", false},
        Case{"nested entry", R"([{"name":"a","size":1,"x":{"y":[]}}])", false},
        Case{"entry not an object", R"([1,"a",null])", false},
        Case{"list of lists", R"([[]])", false},
        Case{"list member twice", "[" + Plain + "]", false, R"("state":"transfer",)",
             R"(,"file":[])"},
        Case{"list member twice, list last", "[" + Plain + "]", false, R"("file":[],)"},
        Case{"list is an object", R"({"name":"a"})", false}, Case{"no list", R"("x")", false},
        // Numbers at the edges.
        Case{"zero and negative zero", R"([{"size":0,"time":-0},{"size":-0,"time":0}])", true},
        Case{"negative size", R"([{"size":-1,"time":-1500000000}])", true},
        Case{"18 digits", R"([{"size":999999999999999999,"time":-999999999999999999}])", true},
        Case{"19 digits", R"([{"size":9223372036854775807}])", false},
        Case{"past int64", R"([{"size":18446744073709551615}])", false},
        Case{"past uint64", R"([{"size":18446744073709551616}])", false},
        Case{"fraction", R"([{"size":1.0}])", false}, Case{"exponent", R"([{"size":1e3}])", false},
        Case{"leading zero", R"([{"size":01}])", false},
        Case{"plus sign", R"([{"size":+1}])", false}, Case{"lone minus", R"([{"size":-}])", false},
        Case{"number glued to a word", R"([{"size":1x}])", false},
        // Broken text.
        Case{"trailing comma in entry", R"([{"size":1,}])", false},
        Case{"trailing comma in list", R"([{"size":1},])", false},
        Case{"missing comma", R"([{"size":1}{"size":2}])", false},
        Case{"missing colon", R"([{"size" 1}])", false},
        Case{"unclosed entry", R"([{"size":1)", false, R"("state":"transfer",)", ""},
        Case{"unclosed string", R"([{"name":"a}])", false},
        Case{"truncated", R"([{"name":"a","si)", false},
        Case{"invalid UTF-8 in a name", "[{\"name\":\"a\xff\",\"size\":1}]", false},
        Case{"overlong UTF-8", "[{\"name\":\"\xc0\xaf\",\"size\":1}]", false},
        Case{"UTF-8 surrogate", "[{\"name\":\"\xed\xa0\x80\",\"size\":1}]", false},
        Case{"cut UTF-8", "[{\"name\":\"\xe4\xb8\",\"size\":1}]", false},
        Case{"invalid UTF-8 outside the list", "[" + Plain + "]", false,
             "\"state\":\"tr\xffnsfer\","},
        Case{"broken member before the list", "[" + Plain + "]", false, R"("state":tru,)"},
        Case{"comment after the list", "[" + Plain + "]", false, R"("state":"x",)", "/* c */"},
        Case{"trailing comma in the object", "[" + Plain + "]", false, R"("state":"x",)", ","},
        Case{"text after the object", "[" + Plain + "]}x", false, R"("state":"x",)", ""}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(FileListText, LeavesTheTextThatIsNoObjectToTheStrictParser)
{
    for (const std::string text : {"", "[]", "\"file\"", "{", "{}", "{\"file\":[]} {}"}) {
        Json::Value out;
        std::vector<FileListText::File> files;
        EXPECT_FALSE(FileListText::read(text, "file", out, files)) << text;
    }
}

TEST(FileListText, RefusesNestingPastTheLimitAsTheStrictParserDoes)
{
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string text = R"({"deep":)" + deep + R"(,"file":[{"size":1}]})";
    Json::Value out;
    std::vector<FileListText::File> files;
    EXPECT_FALSE(FileListText::read(text, "file", out, files));
    std::string error;
    EXPECT_FALSE(JsonText::parse(text, out, error));
}

} // namespace
