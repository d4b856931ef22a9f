// Test side of the table files: the generated three-piece tables (plain and compressed, made once
// per build tree by tools/tbgen and tools/tbcompress), registering a directory list, probing a
// FEN, and synthetic table files.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "frontend/globals.h"
#include "tablebase/tb_cache.h"
#include "tablebase/tb_registry.h"
#include "tablebase/tb_services.h"
#include "tb_test_util.h"
#include "tools/tb_fen.h"

inline std::string file_stamp(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_mtime) + ":" + std::to_string(st.st_size);
}

// Generated tables, made again when the generating tools changed: `tables` is what tbgen is
// asked for ("" the three-piece tables, "4" every four-piece table, or table names; the tables
// these lead into come too). The directory holds "plain" (NAME.nbw/.nbb), "emd"
// (NAME.nbw.emd/.nbb.emd) and "tbgen.out", the generator's report with the longest mates.
inline std::string generated_table_set(const std::string &tables) {
  static std::map<std::string, std::string> made;
  if (made.count(tables)) return made[tables];
  std::string dir = "tbfiles_tables";
  for (char c : tables) dir += c == ' ' ? '_' : c;
  const std::string tools = ZELVO_TOOLS_DIR;
  const std::string stamp = file_stamp(tools + "/tbgen") + " " + file_stamp(tools + "/tbcompress") + " " + tables;
  if (read_file(dir + "/stamp") != Bytes(stamp.begin(), stamp.end())) {
    const std::string work = dir + ".work." + std::to_string(getpid());
    (void)system(("rm -rf " + work).c_str());
    mkdir(work.c_str(), 0755);
    const CommandRun gen = run_command(tool_command("tbgen " + work + "/plain " + tables));
    EXPECT_EQ(gen.status, 0) << gen.out;
    write_file(work + "/tbgen.out", Bytes(gen.out.begin(), gen.out.end()));
    EXPECT_TRUE(run_tool("tbcompress " + work + "/plain " + work + "/emd"));
    write_file(work + "/stamp", Bytes(stamp.begin(), stamp.end()));
    (void)system(("rm -rf " + dir + " && mv " + work + " " + dir).c_str());
  }
  return made[tables] = dir;
}

// The report tbgen gave when it made a set of tables, with a line break in front.
inline std::string generator_report(const std::string &dir) {
  const Bytes bytes = read_file(dir + "/tbgen.out");
  return std::string("\n").append(bytes.begin(), bytes.end());
}

// The longest mates tbgen reported for a table: {moves, FEN} for White and for Black to move
// (0 moves: that side never wins).
inline std::vector<std::pair<int, std::string>> longest_mates(const std::string &report, const std::string &table) {
  std::vector<std::pair<int, std::string>> mates;
  const size_t line = report.find("\n" + table + ":");
  for (const char *side : {"White to move longest mate ", "Black to move longest mate "}) {
    const size_t at = report.find(side, line);
    if (line == std::string::npos || at == std::string::npos) break;
    const int moves = atoi(report.c_str() + at + strlen(side));
    const size_t open = report.find('(', at), close = report.find(')', at);
    mates.push_back({moves, moves ? report.substr(open + 1, close - open - 1) : ""});
  }
  return mates;
}

// The three-piece tables: `kind` "plain" or "emd".
inline std::string generated_tables(const char *kind) { return generated_table_set("") + "/" + kind; }

// Registers the tables of a directory list with a cache of `cache_mb`; the largest piece count.
inline int register_tables(const std::string &path, unsigned cache_mb = 8) {
  snprintf(nalimov_path, sizeof nalimov_path, "%s", path.c_str());
  tb_set_cache_size(cache_mb);
  return tb_reinit();
}

inline std::optional<int> probe_fen(const char *fen) {
  const int side = tb_place_fen(fen);
  int score = 0;
  if (side < 0 || !tb_probe(&score, side)) return std::nullopt;
  return score;
}

inline int table_id(const char *name) {
  for (int id = 1; id <= TB_LAST_ID; id++)
    if (std::string(tb_descriptors[id].name) == name) return id;
  return 0;
}

// A table file of `size` bytes (sparse: only the given bytes are written).
inline void write_sparse(const std::string &path, uint64_t size, const std::vector<std::pair<uint64_t, uint8_t>> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  for (auto [offset, value] : bytes) {
    fseeko(f, off_t(offset), SEEK_SET);
    fputc(value, f);
  }
  fclose(f);
  ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << path;
}
