#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ParceloraTest {

// Names for the cases of parameterised tests. Without them a case is named
// by its index and ctest shows its parameter as a dump of raw bytes, which
// holds addresses and so changes from run to run.

// The runs of ASCII letters and digits of text, joined by "_":
// "en_US.UTF-8" gives "en_US_UTF_8"; empty when text has none.
std::string caseName(const std::string& text);

// For INSTANTIATE_TEST_SUITE_P over a table whose rows have a `name` member.
struct ByNameMember
{
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.name);
    }
};

} // namespace ParceloraTest
