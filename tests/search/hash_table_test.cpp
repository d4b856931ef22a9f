/*
 * Checks the hash table through its public calls against entry words built field by field with
 * word_of, so the expected bits never come from the store code. Store cases seed bucket 0 with
 * hash_word_store, run one store and compare all four words; other tests read the replace_priority
 * table, the clamping of depth and score, age refresh, clearing, attaching outside memory and
 * refused sizes. The fixture allocates a table and resets preservation and age before each test.
 * Two processes finally hammer one shared mapping with entries that check themselves.
 */
#include "search/hash_table.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Keys of different positions that share bucket 0 (low bits 0) but differ in the stored key bits.
constexpr uint64_t key_of(int n) { return static_cast<uint64_t>(n) << 40; }

// An entry written out field by field, independent of the store code.
struct Fields {
    // n stands for the key key_of(n); -1 makes the whole word zero, as an empty slot reads.
    int position;  // key_of(position); -1: empty word
    int depth;
    int age;
    // word_of stores it plus 8190.
    int score;     // unbiased
    char bound;    // 'L', 'U', 'E'
    bool mark;
    int from, to;
};

// Packs depth into bits 0-5, age 6-7, to 8-13, from 14-19, score plus 8190 into 20-33, the bound
// into 34-35, the mark into 36 and the key from bit 40 up.
HashEntry word_of(const Fields& f) {
    if (f.position < 0) return 0;
    // Lower sets bit 34, upper bit 35 and exact both.
    uint64_t bounds = f.bound == 'L' ? 1ull << 34 : f.bound == 'U' ? 1ull << 35 : 3ull << 34;
    return uint64_t(f.depth) | uint64_t(f.age) << 6 | uint64_t(f.to) << 8 | uint64_t(f.from) << 14 |
           uint64_t(f.score + 8190) << 20 | bounds | uint64_t(f.mark) << 36 | key_of(f.position);
}

constexpr Fields EMPTY{-1, 0, 0, 0, 'E', false, 0, 0};

// Chooses which store call run_store makes.
enum class Op { exact, lower, upper, lower_marked, upper_marked, forced };

struct StoreCase {
    const char* what;
    int age;
    bool preserve;
    Fields before[4];
    Op op;
    Fields stored;  // age is taken from the case
    Fields after[4];
};

class HashTableTest : public ::testing::Test {
protected:
    // Each test starts from a table of its own with preservation off and age 0; TearDown clears
    // preserve_analysis again because it is a global the cases change.
    void SetUp() override {
        ASSERT_TRUE(hash_memory_allocate(1));
        preserve_analysis = false;
        set_hash_age(0);
    }
    void TearDown() override { preserve_analysis = false; }
    // Writes words 0-3 directly, which is bucket 0 for every key_of key.
    static void put_bucket(const Fields* b) {
        for (int i = 0; i < 4; ++i) hash_word_store(i, word_of(b[i]));
    }
};

void run_store(Op op, const Fields& f) {
    uint64_t key = key_of(f.position) | 0x1234ull << 20;  // index bits 0: bucket 0; bits below 37 are not stored
    // from goes to bits 10 up and to to the low bits: from 12, to 28 gives 12316, which the entry
    // must hold as to 28 at bit 8 and from 12 at bit 14.
    uint32_t move = uint32_t(f.from) << 10 | uint32_t(f.to);
    int biased = f.score + HASH_SCORE_BIAS;
    switch (op) {
    case Op::exact: store_hash_exact(key, move, f.depth, biased); break;
    case Op::lower: store_hash_lower(key, move, f.depth, biased); break;
    case Op::upper: store_hash_upper(key, move, f.depth, biased); break;
    case Op::lower_marked: store_hash_lower_marked(key, move, f.depth, biased, f.mark); break;
    case Op::upper_marked: store_hash_upper_marked(key, move, f.depth, biased, f.mark); break;
    // store_hash_forced takes no depth; its expected word in the table carries 63, the depth the
    // forced store also shows in the oversize test.
    case Op::forced: store_hash_forced(key, move, biased); break;
    }
}

// Cases run in order on the same table: each one sets age and preservation, overwrites all four
// words, stores with the case's age and compares every word.
TEST_F(HashTableTest, StoresReplaceAndKeepEntriesByTheBucketRules) {
    const Fields P1{1, 10, 0, 50, 'E', false, 12, 28};
    // The rows follow replace_priority: at age 0 an entry of age 0 scores 510 minus depth, an
    // empty word 510 as well, so among empty slots the last takes the tie; the age-1 depth-30
    // entry scores 1024 - 30 = 994 and goes first; with preservation, depths from 22 up drop to
    // 256 minus depth at ages 0 and 1, and the age-3 depth-25 entry scores 231.
    const StoreCase cases[] = {
        {"empty bucket: the last slot wins the tie", 0, false, {EMPTY, EMPTY, EMPTY, EMPTY}, Op::lower,
         {1, 4, 0, 20, 'L', false, 12, 28}, {EMPTY, EMPTY, EMPTY, {1, 4, 0, 20, 'L', false, 12, 28}}},
        {"second position goes next to a current entry of depth >= 1", 0, false,
         {EMPTY, EMPTY, EMPTY, {1, 1, 0, 20, 'L', false, 12, 28}}, Op::upper, {2, 3, 0, -5, 'U', false, 0, 0},
         {EMPTY, EMPTY, {2, 3, 0, -5, 'U', false, 0, 0}, {1, 1, 0, 20, 'L', false, 12, 28}}},
        {"deeper entry of the position stays; priority picks the slot", 0, false,
         {{1, 20, 0, 50, 'E', false, 1, 2}, {3, 9, 0, 0, 'E', false, 0, 0}, {4, 9, 0, 0, 'E', false, 0, 0},
          {5, 9, 0, 0, 'E', false, 0, 0}},
         Op::exact, {1, 8, 0, 70, 'E', false, 3, 4},
         {{1, 20, 0, 50, 'E', false, 1, 2}, {3, 9, 0, 0, 'E', false, 0, 0}, {4, 9, 0, 0, 'E', false, 0, 0},
          {1, 8, 0, 70, 'E', false, 3, 4}}},
        {"deeper entry of the position is itself displaced when its priority is highest", 0, false,
         {{1, 20, 1, 50, 'E', false, 1, 2}, {3, 9, 0, 0, 'E', false, 0, 0}, {4, 9, 0, 0, 'E', false, 0, 0},
          {5, 9, 0, 0, 'E', false, 0, 0}},
         Op::exact, {1, 8, 0, 70, 'E', false, 3, 4},
         {{1, 8, 0, 70, 'E', false, 3, 4}, {3, 9, 0, 0, 'E', false, 0, 0}, {4, 9, 0, 0, 'E', false, 0, 0},
          {5, 9, 0, 0, 'E', false, 0, 0}}},
        {"a lower bound never overwrites an exact entry", 0, false, {P1, EMPTY, EMPTY, EMPTY}, Op::lower,
         {1, 12, 0, 80, 'L', false, 5, 6}, {P1, EMPTY, EMPTY, {1, 12, 0, 80, 'L', false, 5, 6}}},
        {"exact overwrites the first qualifying entry and clears the later ones", 0, false,
         {P1, {2, 5, 0, 0, 'U', false, 0, 0}, {1, 3, 0, 1, 'L', false, 0, 0}, {1, 12, 0, 80, 'L', false, 5, 6}},
         Op::exact, {1, 12, 0, 90, 'E', false, 7, 8},
         {{1, 12, 0, 90, 'E', false, 7, 8}, {2, 5, 0, 0, 'U', false, 0, 0}, EMPTY, EMPTY}},
        {"exact leaves later deeper entries of the position", 0, false,
         {{1, 3, 0, 1, 'U', false, 0, 0}, {1, 30, 0, 1, 'L', false, 0, 0}, EMPTY, EMPTY}, Op::exact,
         {1, 10, 0, 2, 'E', false, 0, 0},
         {{1, 10, 0, 2, 'E', false, 0, 0}, {1, 30, 0, 1, 'L', false, 0, 0}, EMPTY, EMPTY}},
        {"forced store takes the first entry and clears the others, even deeper ones", 0, false,
         {{1, 2, 0, 0, 'L', false, 0, 0}, {1, 40, 0, 0, 'U', false, 0, 0}, {2, 5, 0, 0, 'E', false, 0, 0},
          {1, 60, 0, 0, 'E', false, 0, 0}},
         Op::forced, {1, 63, 0, 33, 'E', false, 9, 10},
         {{1, 63, 0, 33, 'E', false, 9, 10}, EMPTY, {2, 5, 0, 0, 'E', false, 0, 0}, EMPTY}},
        {"upper bound does not overwrite a lower bound", 0, false, {{1, 2, 0, 0, 'L', false, 0, 0}, EMPTY, EMPTY, EMPTY},
         Op::upper, {1, 5, 0, -3, 'U', false, 0, 0},
         {{1, 2, 0, 0, 'L', false, 0, 0}, EMPTY, EMPTY, {1, 5, 0, -3, 'U', false, 0, 0}}},
        {"upper bound overwrites a shallower upper bound", 0, false,
         {{1, 2, 0, 0, 'U', false, 0, 0}, EMPTY, EMPTY, EMPTY}, Op::upper, {1, 5, 0, -3, 'U', false, 0, 0},
         {{1, 5, 0, -3, 'U', false, 0, 0}, EMPTY, EMPTY, EMPTY}},
        {"a marked bound overwrites only a marked one", 0, false,
         {{1, 2, 0, 0, 'L', false, 0, 0}, {1, 2, 0, 0, 'L', true, 0, 0}, EMPTY, EMPTY}, Op::lower_marked,
         {1, 5, 0, 7, 'L', true, 0, 0},
         {{1, 2, 0, 0, 'L', false, 0, 0}, {1, 5, 0, 7, 'L', true, 0, 0}, EMPTY, EMPTY}},
        {"an unmarked bound overwrites a marked one", 0, false,
         {{1, 2, 0, 0, 'U', true, 0, 0}, EMPTY, EMPTY, EMPTY}, Op::upper_marked, {1, 5, 0, 7, 'U', false, 0, 0},
         {{1, 5, 0, 7, 'U', false, 0, 0}, EMPTY, EMPTY, EMPTY}},
        {"oldest age goes first (994 beats 974, 728, 487)", 0, false,
         {{2, 30, 1, 0, 'E', false, 0, 0}, {3, 40, 2, 0, 'E', false, 0, 0}, {4, 25, 3, 0, 'E', false, 0, 0},
          {5, 50, 1, 0, 'E', false, 0, 0}},
         Op::lower, {1, 6, 0, 1, 'L', false, 0, 0},
         {{1, 6, 0, 1, 'L', false, 0, 0}, {3, 40, 2, 0, 'E', false, 0, 0}, {4, 25, 3, 0, 'E', false, 0, 0},
          {5, 50, 1, 0, 'E', false, 0, 0}}},
        {"with preserved analysis the shallowest preserved entry goes (231)", 0, true,
         {{2, 30, 1, 0, 'E', false, 0, 0}, {3, 40, 2, 0, 'E', false, 0, 0}, {4, 25, 3, 0, 'E', false, 0, 0},
          {5, 50, 1, 0, 'E', false, 0, 0}},
         Op::lower, {1, 6, 0, 1, 'L', false, 0, 0},
         {{2, 30, 1, 0, 'E', false, 0, 0}, {3, 40, 2, 0, 'E', false, 0, 0}, {1, 6, 0, 1, 'L', false, 0, 0},
          {5, 50, 1, 0, 'E', false, 0, 0}}},
        {"age 1: an age-3 entry goes before an empty word", 1, false,
         {EMPTY, {2, 10, 3, 0, 'E', false, 0, 0}, {3, 5, 1, 0, 'E', false, 0, 0}, {4, 5, 1, 0, 'E', false, 0, 0}},
         Op::exact, {1, 6, 1, 1, 'E', false, 0, 0},
         {EMPTY, {1, 6, 1, 1, 'E', false, 0, 0}, {3, 5, 1, 0, 'E', false, 0, 0}, {4, 5, 1, 0, 'E', false, 0, 0}}},
        {"current age d is displaced before one age older only when d' > d + 2", 0, false,
         {{2, 10, 0, 0, 'E', false, 0, 0}, {3, 12, 3, 0, 'E', false, 0, 0}, {4, 13, 3, 0, 'E', false, 0, 0},
          {5, 60, 0, 0, 'E', false, 0, 0}},
         Op::exact, {1, 6, 0, 1, 'E', false, 0, 0},
         {{2, 10, 0, 0, 'E', false, 0, 0}, {1, 6, 0, 1, 'E', false, 0, 0}, {4, 13, 3, 0, 'E', false, 0, 0},
          {5, 60, 0, 0, 'E', false, 0, 0}}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        preserve_analysis = c.preserve;
        set_hash_age(c.age);
        put_bucket(c.before);
        Fields stored = c.stored;
        // The expected word carries the current age, not the one written in the case.
        stored.age = c.age;
        run_store(c.op, stored);
        for (int i = 0; i < 4; ++i) {
            Fields expected = c.after[i];
            EXPECT_EQ(hash_word_load(i), word_of(expected)) << "slot " << i;
        }
    }
}

TEST_F(HashTableTest, ReplacementPrioritiesByAgeDepthAndPreservation) {
    // Within a range the priority falls by one per depth: age 1 at current age 0 runs from 1024 at
    // depth 0 to 961 at depth 63.
    struct Range { int age, first_depth, last_depth, low, high; bool preserve; };
    // At current age 0: age 0 is current, 3 is one back, 2 two back, 1 three back.
    const Range ranges[] = {
        {0, 0, 63, 447, 510, false}, {3, 0, 63, 449, 512, false},
        {2, 0, 63, 705, 768, false}, {1, 0, 63, 961, 1024, false},
        {0, 22, 63, 193, 234, true}, {1, 22, 63, 193, 234, true}, {1, 0, 21, 1003, 1024, true},
    };
    for (const Range& r : ranges) {
        preserve_analysis = r.preserve;
        set_hash_age(0);
        // high is the value at first_depth and low the value at last_depth.
        EXPECT_EQ(replace_priority[r.age * 64 + r.first_depth], r.high) << r.age << " " << r.preserve;
        EXPECT_EQ(replace_priority[r.age * 64 + r.last_depth], r.low) << r.age << " " << r.preserve;
    }
    preserve_analysis = false;
    // Whatever the current age, its own entries start at 510 and the age one above it, three steps
    // back, at 1024.
    for (int age = 0; age < 4; ++age) {
        set_hash_age(age);
        // hash_age holds the age times 64, the row offset into replace_priority.
        EXPECT_EQ(hash_age, age * 64);
        EXPECT_EQ(replace_priority[age * 64], 510);
        EXPECT_EQ(replace_priority[((age + 1) & 3) * 64], 1024);
        EXPECT_EQ(hash_age_distance((age + 2) & 3), 2);
    }
}

// Depth is held to 0-63 and the biased score to 0-16380 around the 8190 bias: 120 gives depth 63,
// -3 depth 0, 20000 score 8190 and -500 score -8190.
TEST_F(HashTableTest, OversizedDepthsAndScoresStayInsideTheirFields) {
    set_hash_age(2);
    const uint64_t key = key_of(7);
    struct Case { int depth, biased; int want_depth, want_score; } cases[] = {
        {120, 8190 + 100, 63, 100}, {125, 8190, 63, 0}, {64, 8190, 63, 0}, {-3, 8190, 0, 0},
        {10, 20000, 10, 8190}, {10, -500, 10, -8190}, {10, 0, 10, -8190}, {10, 16380, 10, 8190},
    };
    for (const Case& c : cases) {
        // An emptied bucket sends the store to word 3, the last slot of the tie.
        hash_word_store(0, 0), hash_word_store(1, 0), hash_word_store(2, 0), hash_word_store(3, 0);
        store_hash_exact(key, 0, c.depth, c.biased);
        HashEntry e = hash_word_load(3);
        EXPECT_TRUE(hash_entry_matches(e, key));
        EXPECT_EQ(hash_entry_depth(e), c.want_depth) << c.depth;
        EXPECT_EQ(hash_entry_age(e), 2) << c.depth;
        EXPECT_EQ(hash_entry_score(e), c.want_score) << c.biased;
        EXPECT_TRUE(hash_entry_is_exact(e)) << c.biased;
        EXPECT_FALSE(hash_entry_is_marked(e));
    }
    // A forced store keeps the current age and writes depth 63.
    store_hash_forced(key, 0, 8190);
    EXPECT_EQ(hash_entry_age(hash_word_load(3)), 2);
    EXPECT_EQ(hash_entry_depth(hash_word_load(3)), 63);
}

// refresh_hash_age gets the entry and its word index; an old entry, age 3 at current age 1, is
// written back with age 1 and every other field unchanged.
TEST_F(HashTableTest, RefreshRewritesOnlyEntriesOfAnotherAge) {
    set_hash_age(1);
    const HashEntry old = word_of({3, 9, 3, 42, 'L', true, 4, 5});
    hash_word_store(2, old);
    refresh_hash_age(old, 2);
    EXPECT_EQ(hash_word_load(2), word_of({3, 9, 1, 42, 'L', true, 4, 5}));
    const HashEntry current = word_of({3, 9, 1, 42, 'L', true, 4, 5});
    // The word is zeroed first so that any write would show.
    hash_word_store(2, 0);
    refresh_hash_age(current, 2);
    EXPECT_EQ(hash_word_load(2), 0u);  // same age: nothing written
}

// clear_hash_table also sets the age back to 0.
TEST_F(HashTableTest, ClearZeroesEntriesAndEvalSlotsUnlessTheMemoryIsBorrowed) {
    set_hash_age(3);
    hash_word_store(8, 77);
    eval_cache_store(8 * 2 + 9, 99);
    clear_hash_table();
    EXPECT_EQ(hash_age, 0);
    EXPECT_EQ(hash_word_load(8), 0u);
    EXPECT_EQ(eval_cache_load(8 * 2 + 9), 0u);

    // 64 borrowed words give hash_mask 56 and eval_cache_mask 119; with false as the last
    // argument, clearing resets the age but leaves the words.
    alignas(64) static uint64_t borrowed[64];
    borrowed[5] = 5;
    ASSERT_TRUE(hash_memory_attach(borrowed, sizeof borrowed, false));
    EXPECT_EQ(hash_mask, 56u);
    EXPECT_EQ(eval_cache_mask, 2u * 64 - 9);
    set_hash_age(2);
    clear_hash_table();
    EXPECT_EQ(hash_age, 0);
    EXPECT_EQ(borrowed[5], 5u);  // a child never zeroes the shared memory
}

// Refused sizes leave the table pointer and the mask that the fixture's allocation produced, (1 <<
// 17) - 8.
TEST_F(HashTableTest, UnusableSizesAreRefusedAndKeepTheMemory) {
    uint64_t* before = hash_table;
    alignas(64) static uint64_t odd[24];
    EXPECT_FALSE(hash_memory_attach(odd, sizeof odd, true));   // 24 words: not a power of two
    EXPECT_FALSE(hash_memory_attach(odd, 32, true));           // 4 words: below one line
    EXPECT_FALSE(hash_memory_allocate(0));
    EXPECT_EQ(hash_table, before);
    EXPECT_EQ(hash_mask, (1u << 17) - 8);
}

// Entries whose every field follows from their key bits, so that a reader can tell a torn or
// mixed-up word from a whole one.
struct KeyedFields { int depth, score, from, to; };
// Each field is a function of the key bits from 37 up, the ones stored: depth k % 61 stays under
// 63 and score k % 16000 under the 16380 limit, so the store never clamps them.
KeyedFields fields_of_key(uint64_t key) {
    uint64_t k = key >> 37;
    return {int(k % 61), int(k % 16000), int(k >> 6 & 63), int(k >> 12 & 63)};
}

// Age 0 and no mark, matching set_hash_age(0) and store_hash_exact; the score goes in as it is
// because the store puts an in-range biased score straight into the field.
HashEntry self_checking_entry(uint64_t key) {
    KeyedFields f = fields_of_key(key);
    return uint64_t(f.depth) | uint64_t(f.to) << 8 | uint64_t(f.from) << 14 | uint64_t(f.score) << 20 |
           3ull << 34 | (key & HASH_KEY_MASK);
}

// The low 16 bits are computed from the high 16, so a slot whose halves come from two writes fails
// the check.
EvalCacheEntry self_checking_slot(uint32_t high) { return high << 16 | ((high * 40503u) & 0xffff); }

// A xorshift step; the seeds are nonzero, so the state never becomes zero.
uint64_t next_random(uint64_t& s) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return s;
}

// Stores and probes the memory for a while; returns the number of inconsistent words seen.
int hammer(uint64_t seed, int rounds) {
    int bad = 0;
    for (int r = 0; r < rounds; ++r) {
        uint64_t key = next_random(seed);
        KeyedFields f = fields_of_key(key);
        store_hash_exact(key, uint32_t(f.from) << 10 | uint32_t(f.to), f.depth, f.score);
        // Writes a self-checking eval slot at an index taken from the key within eval_cache_mask.
        eval_cache_store(((key * 2) & eval_cache_mask) ^ 8, self_checking_slot(uint32_t(key >> 48)));
        // A random bucket start: four entry words and the eval slots at 2 * probe + 8 + 2i are
        // read.
        uint64_t probe = next_random(seed) & hash_mask;
        for (int i = 0; i < 4; ++i) {
            HashEntry e = hash_word_load(probe + i);
            // A nonzero word must equal the entry rebuilt from its own key bits; zero words are
            // slots not yet written.
            if (e != 0 && e != self_checking_entry(e)) ++bad;
            EvalCacheEntry c = eval_cache_load(2 * probe + 8 + 2 * i);
            if (c != 0 && c != self_checking_slot(c >> 16)) ++bad;
        }
    }
    return bad;
}

TEST(HashTableSharing, TwoProcessesNeverSeeTornOrMixedEntries) {
    const uint64_t bytes = 1 << 16;  // small, so that the processes collide often
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_TRUE(hash_memory_attach(shared, bytes, true));
    set_hash_age(0);
    // Clears the shared words before the fork so both processes start from an empty table.
    clear_hash_table();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status and leaves with _exit, which skips atexit handlers
    // and static destructors in the child.
    if (child == 0) _exit(hammer(0x9e3779b97f4a7c15ull, 300000) == 0 ? 0 : 1);
    // Different seeds make the two processes store different keys into the same small table at
    // once.
    int bad = hammer(0x2545f4914f6cdd1dull, 300000);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw inconsistent words";
    EXPECT_EQ(bad, 0);
    // Releases the attachment before unmapping the memory it points into.
    hash_memory_release();
    munmap(shared, bytes);
}

}  // namespace
