// Which bytes of a file have arrived, whatever order the pieces come in.
#include "velkaro/transport/ByteRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Velkaro::ByteRanges;

namespace {

// Arrival is tracked by a fresh ByteRanges per case, with every listed reach checked after all of
// that case's pieces are in.
TEST(ArrivedBytes, TheRunFromAnOffsetEndsAtTheFirstGap)
{
    using Piece = std::pair<std::uint64_t, std::uint64_t>;
    struct Case
    {
        std::string what;
        std::vector<Piece> pieces;
        // reach(from) for each from.
        std::vector<Piece> reaches;
    };
    // Pieces are half-open [first, second), so one whose second is at or below its first adds
    // nothing: {5, 5} and {9, 3} leave reach(5) at 5. reach(from) gives from itself when that byte
    // is missing, as reach(10) = 10 after {0, 10}, {20, 30}, since byte 10 lies in neither piece.
    const std::vector<Case> cases = {
        {"nothing", {}, {{0, 0}, {7, 7}}},
        {"empty pieces add nothing", {{5, 5}, {9, 3}}, {{0, 0}, {5, 5}}},
        {"one stream", {{0, 100}}, {{0, 100}, {50, 100}, {100, 100}}},
        {"a resumed tail", {{400, 1000}}, {{0, 0}, {400, 1000}, {999, 1000}}},
        {"touching pieces join", {{0, 10}, {10, 20}}, {{0, 20}}},
        {"overlapping pieces join", {{0, 15}, {10, 20}, {5, 12}}, {{0, 20}}},
        {"backwards", {{80, 100}, {40, 80}, {0, 40}}, {{0, 100}}},
        {"a gap stops the run", {{0, 10}, {20, 30}}, {{0, 10}, {10, 10}, {20, 30}, {25, 30}}},
        {"a late piece closes the gap",
         {{0, 10}, {20, 30}, {50, 60}, {10, 20}},
         {{0, 30}, {30, 30}, {50, 60}}},
        {"a wide piece swallows several", {{10, 20}, {30, 40}, {50, 60}, {0, 100}}, {{0, 100}}},
        {"out of order, lowest last", {{30, 40}, {10, 20}, {0, 5}}, {{0, 5}, {10, 20}, {30, 40}}},
        {"large offsets", {{1ull << 40, (1ull << 40) + 10}}, {{1ull << 40, (1ull << 40) + 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteRanges ranges;
        for (const Piece& piece : c.pieces)
            ranges.add(piece.first, piece.second);
        // The streamed offset tells which of a case's checks failed.
        for (const Piece& reach : c.reaches)
            EXPECT_EQ(ranges.reach(reach.first), reach.second) << "from " << reach.first;
    }
}

} // namespace
