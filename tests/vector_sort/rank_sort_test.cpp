// The fast build sorts quiet runs in 256-bit vectors; the plain builds that run the other tests
// never compile that path. This program is built with the vector instructions (only where the
// building processor has them) so that the path the fast engine takes is tested too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "position/move_order.h"

#if !defined(__AVX2__)
#error "this test program is built with -mavx2"
#endif

namespace {

// Distinct words over all 64 bits: a mark in bit 63, bits above 32, low bits never all zero.
std::vector<Move> distinct_words(int length, unsigned seed)
{
    std::srand(seed);
    std::set<Move> seen;
    std::vector<Move> words;
    while ((int)words.size() < length) {
        const Move w = (static_cast<Move>(std::rand() & 1) << 63) | (static_cast<Move>(std::rand() & 0x1ffff) << 32) |
                       static_cast<Move>(1 + std::rand() % 0xffff);
        if (seen.insert(w).second) words.push_back(w);
    }
    return words;
}

std::vector<Move> descending(std::vector<Move> words)
{
    std::sort(words.begin(), words.end(), [](Move a, Move b) { return a > b; });
    return words;
}

// Sorts `words` as a zero-terminated run between two guard words and checks the guards.
std::vector<Move> sort_run(const std::vector<Move>& words)
{
    std::vector<Move> buffer(words.size() + 2);
    buffer.front() = 0x5555;
    std::copy(words.begin(), words.end(), buffer.begin() + 1);
    buffer.back() = 0;
    sort_moves_descending(&buffer[1], &buffer[1] + words.size());
    EXPECT_EQ(buffer.front(), 0x5555u);
    EXPECT_EQ(buffer.back(), 0u);
    return std::vector<Move>(buffer.begin() + 1, buffer.end() - 1);
}

TEST(RankSort, DistinctWordsComeOutInDescendingUnsignedOrder)
{
    // Around the eight-word passes, and at and past the longest run the vectors take.
    for (int length : {0, 1, 2, 4, 7, 8, 9, 16, 31, 33, 64, 100, RANKED_RUN_LIMIT - 1, RANKED_RUN_LIMIT}) {
        std::vector<Move> words = distinct_words(length, 7 + length);
        const std::vector<Move> expected = descending(words);
        ASSERT_TRUE(rank_sort_descending(words.data(), length)) << "length " << length;
        EXPECT_EQ(words, expected) << "length " << length;
    }
}

TEST(RankSort, RunsWithEqualWordsAreLeftToTheInsertionSort)
{
    struct Case { std::vector<Move> words; };
    const Case cases[] = {
        {{5, 5}},
        {{9, 3, 9}},
        {{1ULL << 63, 7, 1ULL << 63, 2, 3, 4, 5, 6, 8}},
    };
    for (const Case& c : cases) {
        std::vector<Move> words = c.words;
        EXPECT_FALSE(rank_sort_descending(words.data(), (int)words.size()));
        EXPECT_EQ(words, c.words) << "the run must be left as it was";
        EXPECT_EQ(sort_run(c.words), descending(c.words));
    }
}

TEST(RankSort, TheRunSortGivesTheFullSortAtEveryLength)
{
    for (int length : {3, 17, RANKED_RUN_LIMIT, RANKED_RUN_LIMIT + 1, RANKED_RUN_LIMIT + 40}) {
        const std::vector<Move> words = distinct_words(length, 100 + length);
        EXPECT_EQ(sort_run(words), descending(words)) << "length " << length;
    }
}

}  // namespace
