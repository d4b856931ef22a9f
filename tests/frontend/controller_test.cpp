// Commands of an outside controller and "play", carried out in this process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/output.h"
#include "position/fen.h"
#include "position/move.h"
#include "position/position.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "tests/frontend/engine_runner.h"

namespace {
const char FEN[] = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";

void run(const std::string &line) {
  char text[COMMAND_CHARS];
  snprintf(text, sizeof text, "%s", line.c_str());
  dispatch_command(text);
}

uint64_t key_of(const char *fen) {
  static Position record;
  EXPECT_TRUE(parse_fen_record(&record, fen));
  return record.key;
}

// The deepest entry of the key and whether the key has an exact entry.
struct BucketView {
  int deepest = 0;
  bool exact = false;
  HashEntry words[4] = {};
};
BucketView bucket_of(uint64_t key) {
  BucketView view;
  for (int i = 0; i < 4; i++) {
    HashEntry entry = view.words[i] = hash_word_load(hash_bucket_index(key) + i);
    if (!entry || !hash_entry_matches(entry, key)) continue;
    if (hash_entry_depth(entry) > view.deepest) view.deepest = hash_entry_depth(entry);
    view.exact = view.exact || hash_entry_is_exact(entry);
  }
  return view;
}

void fresh_hash() {
  ASSERT_TRUE(hash_memory_allocate(1));
  clear_hash_table();
}
}  // namespace

// A posted result is stored unless the table already holds the position exactly and deep enough.
TEST(Controller, PostedResultsAgainstWhatTheTableKnows) {
  fresh_hash();
  uint64_t key = key_of(FEN);
  char hex[32];
  snprintf(hex, sizeof hex, "%" PRIx64, key);
  struct Step {
    std::string line;
    bool stored;
    int deepest;
    bool exact;
  };
  const Step steps[] = {
      {std::string("posted 20 35 ") + hex + " f1c4", true, 20, false},
      {std::string("posted 22 40 ") + hex + " f1b5", true, 22, false},   // no exact entry: taken
      {std::string("write 15 ") + FEN, true, 63, true},                     // a forced exact entry
      {std::string("posted 60 50 ") + hex + " f1b5", false, 63, true},  // within 6 of the exact depth
      {std::string("posted 63 50 ") + hex, false, 63, true},             // no move text: ignored
      {std::string("posted 20 35 zz f1c4"), false, 63, true},            // no key: ignored
  };
  for (const Step &step : steps) {
    BucketView before = bucket_of(key);
    run(step.line);
    BucketView after = bucket_of(key);
    EXPECT_EQ(memcmp(before.words, after.words, sizeof before.words) != 0, step.stored) << step.line;
    EXPECT_EQ(after.deepest, step.deepest) << step.line;
    EXPECT_EQ(after.exact, step.exact) << step.line;
  }
}

// At start-up the stored command is the bare start position; moves played on it must come back
// when the game position is rebuilt from it.
TEST(Controller, PlayFromTheStartUpCommandIsReplayed) {
  snprintf(position_command, sizeof position_command, "%s", START_FEN);
  parse_fen(START_FEN);
  run("play e2e4");
  run("play e7e5");
  uint64_t played_key = position.key;
  char rows[4][128];
  apply_position_command(position_command, rows);
  EXPECT_EQ(position.key, played_key) << position_command;
  EXPECT_NE(played_key, key_of(START_FEN));
  EXPECT_EQ(side_to_move, 0);
}

// The replies of "probe" and "write", through the engine program.
TEST(Controller, ProbeAndWriteTranscript) {
  struct Case {
    std::string input, output;
  };
  const Case cases[] = {
      {std::string("write 77 ") + FEN + "\nprobe " + FEN + "\n",
       std::string("info probe position ") + FEN + " move a1a1 depth 28 ex 77\n"},
      {std::string("write -99999 ") + FEN + "\nprobe " + FEN + "\n",
       std::string("info probe position ") + FEN + " move a1a1 depth 28 ex -8190\n"},
      {std::string("probe ") + FEN + "\n", "info string Probed position not found.\n"},
      {"write 77\nprobe " + std::string(FEN) + "\n", "info string Probed position not found.\n"},
      {"probe 8/8/8/8/8/8/8/8 w - -\n", "info string Invalid FEN string.\n"},
  };
  for (const Case &c : cases) {
    EngineRun run = run_engine(c.input + "isready\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, c.output + "readyok\n") << c.input;
  }
}

// "take" during a search leaves one root move, which becomes the best move.
TEST(Controller, TakeLeavesOneRootMove) {
  std::string engine;
  for (const std::string &word : run_prefix_words()) engine += word + " ";
  engine += ZELVO_ENGINE_PATH;
  std::string script = "(printf 'setoption name MultiPV value 3\\nposition startpos\\ngo infinite\\n'; sleep 1; "
                       "printf 'take b1c3\\n'; sleep 1; printf 'stop\\n'; sleep 1) | " + engine;
  EngineRun run = run_program({"/bin/sh", "-c", script}, "");
  EXPECT_EQ(run.exit_status, 0);
  std::vector<std::string> lines = output_lines(run.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove b1c3", 0), 0u) << run.output;
}
