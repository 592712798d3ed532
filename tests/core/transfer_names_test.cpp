// The names a download has given out: a set that must answer exactly like an
// ordinary one through growth, removals and names given out again.
#include "velkaro/transfer/NameSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

using Velkaro::NameSet;

namespace {

TEST(GivenNames, AnswersLikeAPlainSetThroughGrowthAndRemovals)
{
    NameSet names;
    std::unordered_set<std::string> expected;
    std::mt19937 random(7);
    // Few distinct names, so that inserts meet existing names and erased
    // names come back; prefixes of one another and the empty name included.
    auto pick = [&random] {
        const unsigned n = random() % 3000;
        switch (n % 4) {
        case 0:
            return std::string();
        case 1:
            return "dir/sub/" + std::to_string(n);
        case 2:
            return "dir/sub/" + std::to_string(n) + ".parcelora";
        default:
            return std::string(n % 300, 'x') + std::to_string(n);
        }
    };
    for (int step = 0; step < 60000; ++step) {
        const std::string name = pick();
        // Mostly inserts at first, then mostly removals, so the table grows
        // and is later rebuilt over many removed entries.
        const bool insert = random() % 100 < (step < 30000 ? 75u : 25u);
        if (insert) {
            names.insert(name);
            expected.insert(name);
        } else {
            names.erase(name);
            expected.erase(name);
        }
        ASSERT_EQ(names.contains(name), insert) << step;
        ASSERT_EQ(names.size(), expected.size()) << step;
    }
    for (unsigned n = 0; n < 3000; ++n) {
        for (const std::string& name :
             {"dir/sub/" + std::to_string(n), "dir/sub/" + std::to_string(n) + ".parcelora",
              std::string(n % 300, 'x') + std::to_string(n), std::string("dir/sub/")})
            EXPECT_EQ(names.contains(name), expected.count(name) > 0) << name;
    }
    EXPECT_EQ(names.contains(""), expected.count("") > 0);
}

TEST(GivenNames, AnEmptySetHoldsNothing)
{
    NameSet names;
    EXPECT_FALSE(names.contains(""));
    EXPECT_FALSE(names.contains("a"));
    names.erase("a");
    EXPECT_EQ(names.size(), 0u);
    names.insert("a");
    names.erase("a");
    EXPECT_FALSE(names.contains("a"));
    names.insert("a");
    EXPECT_TRUE(names.contains("a"));
}

} // namespace
