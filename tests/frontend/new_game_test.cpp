// The new-game reset: learned and cached search state back to its start, the position kept.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/pawn_eval.h"
#include "frontend/startup.h"
#include "search/gain_tables.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/ply_record.h"

TEST(NewGame, ResetsLearnedAndCachedState) {
  ASSERT_TRUE(hash_memory_allocate(1));
  ASSERT_TRUE(allocate_pawn_hash());
  // Everything a game leaves behind.
  memset(gain_table_w, 9, sizeof gain_table_w);
  memset(gain_table_b, 9, sizeof gain_table_b);
  for (PlyRecord &record : ply_stack) record.killers[0] = record.killers[1] = 0x1234;
  for (uint64_t i = 0; i < hash_entries; i++) hash_word_store(i, 0xdeadbeefull << 32);
  memset(static_cast<void *>(pawn_hash), 0x5a, PAWN_HASH_BYTES);
  largest_clock = 123456;

  new_game();

  const struct {
    int index, value;
  } gains[] = {
      {4 * 1024 + 0 * 64 + 6, 65},    // king e1-g1
      {6 * 1024 + 1 * 64 + 21, 47},   // knight g1-f3
      {4 * 1024 + 0 * 64 + 4, 0},     // e1 to e1 is no move
  };
  for (const auto &g : gains) EXPECT_EQ(gain_table_w[g.index], g.value) << g.index;
  EXPECT_EQ(largest_clock, 0u);
  for (const PlyRecord &record : ply_stack) {
    EXPECT_EQ(record.killers[0], 0u);
    EXPECT_EQ(record.killers[1], 0u);
  }
  uint64_t dirty_words = 0;
  for (uint64_t i = 0; i < hash_entries; i++) dirty_words += hash_word_load(i) != 0;
  EXPECT_EQ(dirty_words, 0u);
  const unsigned char *pawn_bytes = reinterpret_cast<const unsigned char *>(pawn_hash);
  size_t dirty_bytes = 0;
  for (size_t i = 0; i < PAWN_HASH_BYTES; i++) dirty_bytes += pawn_bytes[i] != 0;
  EXPECT_EQ(dirty_bytes, 0u);
}
