// tbcompress [-b BITS] [-raw] [-norepeat] SRC DST
//
// Test-only producer of compressed table files. SRC a file: writes its compressed form to DST.
// SRC a directory: writes every table file of it (names ending ".nbw" or ".nbb") to DST as
// NAME.emd, making DST (and the directories above it) where they are missing. It shares no code
// with the engine's reader, so that a misreading of the format on one side shows up as a failed
// round trip instead of hiding in both.
//
// Format written: 64-byte banner; big-endian header length, two unused bytes, log2 of the block
// size, the distance count 24, the block count N, the constant 0x004001F5; N pairs of block
// checksums; the block sizes, the last block's decoded size and the 24 distances as one bit
// stream; the code lengths of the 1024-symbol code as a second bit stream; the header checksum;
// then the blocks, each raw or as Huffman-coded literals (0..255) and matches (256 + 32 * slot +
// length code).
//
//   -b BITS     block size 2^BITS (default 13)
//   -raw        store every block raw
//   -norepeat   write the code lengths without repeat runs
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "tools/tool_files.h"

namespace {

struct Options {
  int block_bits = 13;
  bool all_raw = false;
  bool repeats = true;
};

// The 24 match distances of every file: short periods for runs, and the strides of the tables'
// square numbering (8, 64, ...).
const uint32_t kDistances[24] = {1,  2,  3,  4,  5,   6,   7,   8,   12,  16,   24,   32,
                                 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 2048, 4096};

// Checksum: the reflected CRC-32 without initial or final inversion, over the complemented bytes.
uint32_t checksum(const uint8_t *data, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; i++) {
    crc ^= uint8_t(~data[i]);
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
      used_++;
    }
  }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t used_ = 0;
};

// Huffman code lengths (at most `limit`) for the frequencies; frequencies are flattened until
// the tree is shallow enough.
std::vector<int> code_lengths(std::vector<uint64_t> freq, int limit) {
  const size_t n = freq.size();
  std::vector<int> len(n, 0);
  std::vector<size_t> used;
  for (size_t i = 0; i < n; i++)
    if (freq[i]) used.push_back(i);
  if (used.empty()) return len;
  if (used.size() == 1) {
    len[used[0]] = 1;
    return len;
  }
  for (;;) {
    struct Node {
      uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s : used) {
      nodes.push_back({freq[s], -1, int(s)});
      queue.push({freq[s], int(nodes.size() - 1)});
    }
    while (queue.size() > 1) {
      auto a = queue.top();
      queue.pop();
      auto b = queue.top();
      queue.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      queue.push({a.first + b.first, int(nodes.size() - 1)});
    }
    // Depths by walking down from the root.
    std::vector<std::pair<int, int>> stack = {{queue.top().second, 0}};
    int deepest = 0;
    while (!stack.empty()) {
      auto [index, depth] = stack.back();
      stack.pop_back();
      if (nodes[index].left < 0) {
        len[nodes[index].right] = depth;
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({nodes[index].left, depth + 1});
        stack.push_back({nodes[index].right, depth + 1});
      }
    }
    if (deepest <= limit) return len;
    for (size_t s : used) freq[s] = (freq[s] + 1) / 2;
  }
}

// Canonical codes (shorter codes first, consecutive in symbol order within one length).
std::vector<uint32_t> canonical_codes(const std::vector<int> &len) {
  int count[33] = {};
  for (int l : len) count[l]++;
  count[0] = 0;
  uint32_t next[33] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 32; l++) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<uint32_t> codes(len.size(), 0);
  for (size_t s = 0; s < len.size(); s++)
    if (len[s]) codes[s] = next[len[s]]++;
  return codes;
}

struct Code {
  std::vector<int> len;
  std::vector<uint32_t> bits;
  bool silent = false;  // a code of one symbol is decoded without reading bits
};

Code make_code(const std::vector<uint64_t> &freq, int limit) {
  Code c;
  c.len = code_lengths(freq, limit);
  c.bits = canonical_codes(c.len);
  c.silent = std::count_if(c.len.begin(), c.len.end(), [](int l) { return l > 0; }) <= 1;
  return c;
}

void put_symbol(BitWriter &w, const Code &c, int symbol) {
  if (!c.silent) w.put(c.bits[symbol], c.len[symbol]);
}

// One token of a block: a literal (symbol < 256) or a match with its extra bits.
struct Token {
  int symbol;
  int extra_bits;
  uint32_t extra;
};

std::vector<Token> tokenize(const uint8_t *data, uint32_t n) {
  std::vector<Token> tokens;
  uint32_t pos = 0;
  while (pos < n) {
    uint32_t best_len = 0;
    int best_slot = -1;
    for (int slot = 0; slot < 24; slot++) {
      const uint32_t d = kDistances[slot];
      if (d > pos) continue;
      uint32_t len = 0;
      while (pos + len < n && data[pos + len] == data[pos + len - d]) len++;
      if (len > best_len) {
        best_len = len;
        best_slot = slot;
      }
    }
    if (best_len < 2) {
      tokens.push_back({data[pos], 0, 0});
      pos++;
      continue;
    }
    int code;
    int extra_bits = 0;
    uint32_t extra = 0;
    if (best_len <= 15) {
      code = int(best_len) - 1;
    } else {
      extra_bits = 31 - __builtin_clz(best_len - 14);
      extra = best_len - 14 - (1u << extra_bits);
      code = extra_bits + 14;
    }
    tokens.push_back({256 + best_slot * 32 + code, extra_bits, extra});
    pos += best_len;
  }
  return tokens;
}

// Code-length table of at most 128 lengths: a width, then the lengths, zero runs after a 0.
void put_short_lengths(BitWriter &w, const std::vector<int> &len) {
  const bool all_zero = std::all_of(len.begin(), len.end(), [](int l) { return l == 0; });
  w.put(all_zero ? 1 : 0, 1);
  if (all_zero) return;
  int width = 1;
  for (int l : len)
    while ((1 << width) <= l) width++;
  w.put(uint32_t(width), 5);
  for (size_t i = 0; i < len.size();) {
    w.put(uint32_t(len[i]), width);
    if (len[i] != 0) {
      i++;
      continue;
    }
    size_t zeros = 0;
    while (zeros < 15 && i + 1 + zeros < len.size() && len[i + 1 + zeros] == 0) zeros++;
    w.put(uint32_t(zeros), 4);
    i += 1 + zeros;
  }
}

// Code-length table of the 1024-symbol code: a length code and a repeat code (their own lengths
// first), then the lengths as single values and runs.
void put_long_lengths(BitWriter &w, const std::vector<int> &len, bool repeats) {
  const bool all_zero = std::all_of(len.begin(), len.end(), [](int l) { return l == 0; });
  w.put(all_zero ? 1 : 0, 1);
  if (all_zero) return;
  struct Item {
    int x;
    int r = -1;
    int k = 0;
    uint32_t extra = 0;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < len.size();) {
    size_t run = 1;
    while (i + run < len.size() && len[i + run] == len[i]) run++;
    if (!repeats || run < 3) {
      items.push_back({len[i]});
      i++;
      continue;
    }
    Item item{32 + len[i]};
    const uint32_t c = uint32_t(run) - 2;
    if (c < 32) {
      item.r = int(c);
    } else {
      item.k = 31 - __builtin_clz(c - 31);
      item.extra = c - 31 - (1u << item.k);
      item.r = 32 + item.k;
    }
    items.push_back(item);
    i += run;
  }
  std::vector<uint64_t> x_freq(64, 0), r_freq(64, 0);
  for (const Item &it : items) {
    x_freq[it.x]++;
    if (it.r >= 0) r_freq[it.r]++;
  }
  Code x_code = make_code(x_freq, 31);
  Code r_code = make_code(r_freq, 31);
  std::vector<int> inner(x_code.len);
  inner.insert(inner.end(), r_code.len.begin(), r_code.len.end());
  put_short_lengths(w, inner);
  for (const Item &it : items) {
    put_symbol(w, x_code, it.x);
    if (it.r < 0) continue;
    put_symbol(w, r_code, it.r);
    if (it.k) w.put(it.extra, it.k);
  }
}

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

std::vector<uint8_t> compress(const std::vector<uint8_t> &data, const Options &opt) {
  const uint32_t block = 1u << opt.block_bits;
  const uint32_t n_blocks = data.empty() ? 1 : uint32_t((data.size() + block - 1) / block);
  std::vector<std::vector<Token>> tokens(n_blocks);
  std::vector<uint64_t> freq(1024, 0);
  for (uint32_t i = 0; i < n_blocks; i++) {
    const uint32_t size = uint32_t(std::min<uint64_t>(block, data.size() - uint64_t(i) * block));
    if (opt.all_raw) continue;
    tokens[i] = tokenize(data.data() + uint64_t(i) * block, size);
    for (const Token &t : tokens[i]) freq[t.symbol]++;
  }
  const Code code = make_code(freq, 31);

  std::vector<std::vector<uint8_t>> stored(n_blocks);
  for (uint32_t i = 0; i < n_blocks; i++) {
    const uint8_t *begin = data.data() + uint64_t(i) * block;
    const uint32_t size = uint32_t(std::min<uint64_t>(block, data.size() - uint64_t(i) * block));
    if (!opt.all_raw) {
      BitWriter w;
      for (const Token &t : tokens[i]) {
        put_symbol(w, code, t.symbol);
        if (t.extra_bits == 17) {
          w.put(t.extra >> 1, 16);
          w.put(t.extra & 1, 1);
        } else if (t.extra_bits) {
          w.put(t.extra, t.extra_bits);
        }
      }
      // A stored size equal to the decoded size marks a raw block: never store a stream so.
      if (!w.bytes().empty() && w.bytes().size() < size) {
        stored[i] = w.bytes();
        continue;
      }
    }
    stored[i].assign(begin, begin + size);
  }
  const uint32_t last_size = uint32_t(data.size() - uint64_t(n_blocks - 1) * block);

  BitWriter sizes;
  for (uint32_t i = 0; i < n_blocks; i++) sizes.put(uint32_t(stored[i].size()) & (block - 1), opt.block_bits);
  sizes.put(last_size & (block - 1), opt.block_bits);
  for (uint32_t d : kDistances) sizes.put(d, opt.block_bits);
  BitWriter lengths;
  put_long_lengths(lengths, code.len, opt.repeats);

  // 58 characters of text, CR LF, four zero bytes.
  const std::string banner = "Compressed by DATACOMP v 1.0 (c) 1991--1998 Andrew Kadatch\r\n";
  std::vector<uint8_t> header(64, 0);
  std::copy(banner.begin(), banner.end(), header.begin());
  const uint32_t header_length =
      uint32_t(80 + 8 * n_blocks + sizes.bytes().size() + lengths.bytes().size() + 4);
  put_be32(header, header_length);
  header.push_back(0);
  header.push_back(0);
  header.push_back(uint8_t(opt.block_bits));
  header.push_back(24);
  put_be32(header, n_blocks);
  put_be32(header, 0x004001F5u);
  for (uint32_t i = 0; i < n_blocks; i++) {
    const uint8_t *begin = data.data() + uint64_t(i) * block;
    const uint32_t size = i + 1 == n_blocks ? last_size : block;
    put_be32(header, checksum(begin, size));
    put_be32(header, checksum(stored[i].data(), stored[i].size()));
  }
  header.insert(header.end(), sizes.bytes().begin(), sizes.bytes().end());
  header.insert(header.end(), lengths.bytes().begin(), lengths.bytes().end());
  put_be32(header, checksum(header.data(), header.size()));
  for (const auto &s : stored) header.insert(header.end(), s.begin(), s.end());
  return header;
}

// Tells that a source cannot be read, with the system's reason; false.
bool unreadable(const std::string &path, int error) {
  fprintf(stderr, "tbcompress: cannot read %s: %s\n", path.c_str(), strerror(error));
  return false;
}

// Reads the whole file; false, after telling why, when it cannot be read (also a directory under
// a table file's name).
bool read_file(const std::string &path, std::vector<uint8_t> &data) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return unreadable(path, errno);
  for (;;) {
    uint8_t buf[65536];
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      close(fd);
      return got == 0 || unreadable(path, error);
    }
    data.insert(data.end(), buf, buf + got);
  }
}

bool compress_file(const std::string &src, const std::string &dst, const Options &opt) {
  std::vector<uint8_t> data;
  if (!read_file(src, data)) return false;
  if (data.empty()) {
    fprintf(stderr, "tbcompress: %s is empty\n", src.c_str());
    return false;
  }
  const std::vector<uint8_t> out = compress(data, opt);
  return write_whole_file("tbcompress", dst, out.data(), out.size());
}

bool ends_with(const std::string &s, const char *tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; arg++) {
    if (!strcmp(argv[arg], "-b") && arg + 1 < argc) {
      opt.block_bits = atoi(argv[++arg]);
    } else if (!strcmp(argv[arg], "-raw")) {
      opt.all_raw = true;
    } else if (!strcmp(argv[arg], "-norepeat")) {
      opt.repeats = false;
    } else {
      break;
    }
  }
  if (argc - arg != 2 || opt.block_bits < 13 || opt.block_bits > 16) {
    fprintf(stderr, "usage: tbcompress [-b 13..16] [-raw] [-norepeat] SRC DST\n");
    return 2;
  }
  const std::string src = argv[arg], dst = argv[arg + 1];
  remove_temporary_on_termination();
  struct stat st;
  if (stat(src.c_str(), &st) != 0) {
    unreadable(src, errno);
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) return compress_file(src, dst, opt) ? 0 : 1;
  // The source is opened before the output directory is made, so that a wrong source makes none.
  DIR *dir = opendir(src.c_str());
  if (!dir) {
    unreadable(src, errno);
    return 1;
  }
  if (!make_output_directory("tbcompress", dst)) {
    closedir(dir);
    return 1;
  }
  bool ok = true;
  int count = 0;
  for (;;) {
    errno = 0;
    const dirent *e = readdir(dir);
    if (!e) {
      if (errno) ok = unreadable(src, errno);
      break;
    }
    const std::string name = e->d_name;
    if (!ends_with(name, ".nbw") && !ends_with(name, ".nbb")) continue;
    if (compress_file(src + "/" + name, dst + "/" + name + ".emd", opt)) count++;
    else ok = false;
  }
  closedir(dir);
  // Only the files written count: a failed one is not there.
  printf("compressed %d files\n", count);
  return standard_output_written("tbcompress") && ok ? 0 : 1;
}
