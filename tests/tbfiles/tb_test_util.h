// Helpers of the table-file tests: temporary directories, whole-file I/O, running test tools,
// bit strings written by hand.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tablebase/tb_decode.h"

using Bytes = std::vector<uint8_t>;

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/zelvo_tbfiles_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { (void)system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const Bytes &data) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
  fclose(f);
}

inline Bytes read_file(const std::string &path) {
  Bytes data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
  fclose(f);
  return data;
}

// The shell command that runs a test tool of this build ("tbcompress a b"), through the emulator
// where this build needs one.
inline std::string tool_command(const std::string &args) {
  const std::string prefix = ZELVO_RUN_PREFIX;
  return (prefix.empty() ? "" : prefix + " ") + ZELVO_TOOLS_DIR "/" + args;
}

// Runs a test tool of this build; true when it exits with 0.
inline bool run_tool(const std::string &args) { return system((tool_command(args) + " >/dev/null").c_str()) == 0; }

// Output (standard output and error) and exit status of a shell command.
struct CommandRun {
  std::string out;
  int status;
};

inline CommandRun run_command(const std::string &cmd) {
  CommandRun r;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[1024];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Bits written as text: "0101 11" (spaces ignored), most significant bit first, zero padded.
inline Bytes bits(const std::string &text, size_t pad_bytes = 8) {
  Bytes out;
  int used = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (used % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (used % 8));
    used++;
  }
  out.resize(out.size() + pad_bytes, 0);
  return out;
}

inline std::string bits_of(uint32_t value, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; i--) s += ((value >> i) & 1) ? '1' : '0';
  return s;
}

// Decodes every block of a compressed file with the engine's reader; false on any error.
inline bool decode_whole_file(const std::string &path, Bytes &out, int *error = nullptr) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  EmdInfo *info = nullptr;
  int rc = emd_open(&info, f);
  EmdDecoder *dec = nullptr;
  if (rc == 0) rc = emd_decoder_alloc(&dec);
  std::vector<unsigned char> slot(EMD_MAX_BLOCK + 36);
  for (uint32_t b = 0; rc == 0 && b < info->block_count; b++) {
    rc = emd_decoder_init(dec, slot.data());
    if (rc == 0) rc = emd_read_block(dec, info, f, int(b));
    if (rc == 0) rc = emd_decode_block(dec, info, int(dec->expected));
    if (rc == 0) out.insert(out.end(), slot.begin(), slot.begin() + dec->expected);
  }
  free(dec);
  emd_free(info);
  fclose(f);
  if (error) *error = rc;
  return rc == 0;
}
