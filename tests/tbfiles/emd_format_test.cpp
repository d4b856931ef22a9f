// Compressed table files: checksum, Huffman tables and code lengths from hand-written bit
// vectors, and every check of the header reader.
#include <algorithm>
#include <cstring>
#include <functional>

#include "tb_test_util.h"

namespace {

TEST(EmdChecksum, KnownValues) {
  struct Case {
    const char *text;
    uint32_t crc;
  } cases[] = {{"abc", 0xCADBBEC2u}, {"", 0u}};
  for (const Case &c : cases) {
    // Zero-length input must return 0; "abc" must give this fixed value.
    EXPECT_EQ(emd_crc32(reinterpret_cast<const unsigned char *>(c.text), int(strlen(c.text))), c.crc) << c.text;
  }
}

TEST(EmdChecksum, BannerHasItsShape) {
  // The banner is 64 bytes: 58 printable ASCII bytes, CR, LF, then four zero bytes; the header
  // reader compares all of them.
  for (int i = 0; i < 58; i++) EXPECT_TRUE(emd_banner[i] >= 32 && emd_banner[i] < 127) << i;
  EXPECT_EQ(emd_banner[58], '\r');
  EXPECT_EQ(emd_banner[59], '\n');
  for (int i = 60; i < 64; i++) EXPECT_EQ(emd_banner[i], 0) << i;
}

// Symbols decoded in order, and the number of stream bits they consumed.
struct Decoded {
  std::vector<int> symbols;
  uint64_t bits_used;
};

Decoded decode_symbols(const std::vector<unsigned char> &lengths, int lookup_bits, const Bytes &stream,
                       int count) {
  // Room for the 2^lookup_bits direct-lookup entries plus two entries per symbol for codes that go
  // through the tree.
  std::vector<int16_t> table((1 << lookup_bits) + 2 * lengths.size());
  EXPECT_EQ(emd_build_huffman(table.data(), lengths.data(), int(lengths.size()), lookup_bits), 0);
  EmdBitReader reader;
  emd_reader_init(&reader, stream.data(), stream.data() + stream.size());
  Decoded d;
  for (int i = 0; i < count; i++) d.symbols.push_back(emd_decode_symbol(&reader, table.data(), lookup_bits));
  // A count of bits consumed shows that a code of length zero reads nothing.
  d.bits_used = emd_bits_used(&reader);
  return d;
}

// Canonical codes are given in symbol order within each length: lengths 1,2,3,3 give 0, 10, 110,
// 111, and the stream uses 1+2+3+3+3+1 = 13 bits; with lengths 2,0,1,3,3, symbol 2 gets 0, symbol
// 0 gets 10, and symbols 3 and 4 get 110 and 111.
TEST(EmdHuffman, CanonicalCodesDecode) {
  struct Case {
    const char *what;
    std::vector<unsigned char> lengths;
    int lookup_bits;
    const char *stream;
    std::vector<int> symbols;
    uint64_t bits_used;
  } cases[] = {
      {"1,2,3,3 in the lookup part", {1, 2, 3, 3}, 8, "0 10 110 111 111 0", {0, 1, 2, 3, 3, 0}, 13},
      {"1,2,3,3 through the tree", {1, 2, 3, 3}, 1, "0 10 110 111 111 0", {0, 1, 2, 3, 3, 0}, 13},
      {"symbols in order within a length", {0, 2, 2, 0, 2, 2}, 8, "00 01 10 11", {1, 2, 4, 5}, 8},
      {"deep code with a wide gap", {2, 0, 1, 3, 3}, 2, "10 0 110 111", {0, 2, 3, 4}, 9},
      {"one symbol of length 1 uses no bits", {0, 0, 1, 0}, 8, "1111", {2, 2, 2}, 0},
      {"no symbol gives literal 0, no bits", {0, 0, 0}, 13, "1111", {0, 0}, 0},
  };
  for (const Case &c : cases) {
    const Decoded d = decode_symbols(c.lengths, c.lookup_bits, bits(c.stream), int(c.symbols.size()));
    EXPECT_EQ(d.symbols, c.symbols) << c.what;
    EXPECT_EQ(d.bits_used, c.bits_used) << c.what;
  }
}

// {1,2,3} covers 7/8 of the code space, {1,1,1,1} twice of it, a lone symbol must have length 1,
// and lengths run up to 31.
TEST(EmdHuffman, RejectsBadCodes) {
  struct Case {
    const char *what;
    std::vector<unsigned char> lengths;
    int code;
  } cases[] = {
      {"1,2,3 incomplete", {1, 2, 3}, EMD_ERR_INCOMPLETE_ODD},
      {"1,1,1,1 oversubscribed", {1, 1, 1, 1}, EMD_ERR_INCOMPLETE_SUM},
      {"one symbol of length 2", {0, 2, 0}, EMD_ERR_SINGLE_NOT_1},
      {"length 32", {1, 32, 1}, EMD_ERR_LENGTH_ABOVE_31},
  };
  for (const Case &c : cases) {
    std::vector<int16_t> table(256 + 2 * c.lengths.size());
    EXPECT_EQ(emd_build_huffman(table.data(), c.lengths.data(), int(c.lengths.size()), 8), c.code) << c.what;
    // Each error code carries EMD_BROKEN in its low byte.
    EXPECT_EQ(c.code & 255, EMD_BROKEN) << c.what;
  }
}

// The code-length table of at most 128 lengths, as the reader expects it: a flag 0, a 5-bit
// width, the lengths with runs of zeros after each 0.
std::string short_lengths(const std::vector<int> &lengths, int width) {
  // After the flag and the width, each length takes `width` bits; a zero is followed by a 4-bit
  // count of further zeros (0..15), e.g. {1,2,0,0,0,0,3,3} at width 3 gives 001 010 000 0011 011
  // 011.
  std::string s = "0" + bits_of(uint32_t(width), 5);
  for (size_t i = 0; i < lengths.size();) {
    s += bits_of(uint32_t(lengths[i]), width);
    if (lengths[i]) {
      i++;
      continue;
    }
    size_t zeros = 0;
    while (zeros < 15 && i + 1 + zeros < lengths.size() && lengths[i + 1 + zeros] == 0) zeros++;
    s += bits_of(uint32_t(zeros), 4);
    // Skips the zero itself and the zeros its count covered.
    i += 1 + zeros;
  }
  return s;
}

// Inner codes of the long table: length code symbols 1 and 34 (one length 1, repeat of value 2),
// repeat code symbols 0 and 33, each code two symbols of length 1.
std::string inner_codes_1_34_0_33() {
  // Entries 0..63 are the length code and 64..127 the repeat code.
  std::vector<int> inner(128, 0);
  // With one length-1 pair per code, the lower symbol decodes from bit 0 and the higher from bit
  // 1.
  inner[1] = inner[34] = inner[64 + 0] = inner[64 + 33] = 1;
  return short_lengths(inner, 1);
}

TEST(EmdLengths, ShortTables) {
  struct Case {
    const char *what;
    std::string stream;
    int n;
    int code;
    std::vector<unsigned char> lengths;
  } cases[] = {
      {"all zero by the flag", "1", 6, 0, {0, 0, 0, 0, 0, 0}},
      {"width 3 with a zero run", "0 00011 001 010 000 0011 011 011", 8, 0, {1, 2, 0, 0, 0, 0, 3, 3}},
      {"zero run past the end", "0 00011 001 000 0011", 4, EMD_ERR_ZERO_RUN, {}},
      {"width 0", "0 00000", 4, EMD_ERR_WIDTH, {}},
      {"width 17", "0 10001", 4, EMD_ERR_WIDTH, {}},
  };
  for (const Case &c : cases) {
    const Bytes stream = bits(c.stream);
    EmdBitReader reader;
    emd_reader_init(&reader, stream.data(), stream.data() + stream.size());
    // Filled with 0xee so that entries the decoder left unwritten show up.
    std::vector<unsigned char> lengths(size_t(c.n), 0xee);
    EXPECT_EQ(emd_decode_lengths(&reader, lengths.data(), c.n), c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(lengths, c.lengths) << c.what;
    }
  }
}

TEST(EmdLengths, RepeatWithOneExtraBitGives35Or36) {
  for (int extra = 0; extra < 2; extra++) {
    // x = 34 (repeat value 2), r = 33 (k = 1), one extra bit; the rest decodes as literal 1s.
    const Bytes stream = bits("0" + inner_codes_1_34_0_33() + "1 1" + bits_of(uint32_t(extra), 1), 200);
    EmdBitReader reader;
    emd_reader_init(&reader, stream.data(), stream.data() + stream.size());
    std::vector<unsigned char> lengths(1024);
    ASSERT_EQ(emd_decode_lengths(&reader, lengths.data(), 1024), 0);
    const int twos = int(std::count(lengths.begin(), lengths.end(), 2));
    EXPECT_EQ(twos, 35 + extra);
    EXPECT_EQ(std::count(lengths.begin(), lengths.begin() + twos, 2), twos);
    // The repeated 2s must form one prefix, and every length after it is 1.
    EXPECT_EQ(std::count(lengths.begin() + twos, lengths.end(), 1), 1024 - twos);
  }
}

TEST(EmdLengths, LongTableErrors) {
  std::string runs;
  // Each "110" is symbol 34, repeat symbol 33 and extra bit 0, so a run of 35; 29 runs fill 1015
  // entries.
  for (int i = 0; i < 30; i++) runs += "110";  // 30 runs of 35 pass 1024 at the 30th
  struct Case {
    const char *what;
    std::string stream;
    int code;
  } cases[] = {
      {"repeat past the end", "0" + inner_codes_1_34_0_33() + runs, EMD_ERR_REPEAT_RUN},
      {"inner code incomplete", "0" + short_lengths(std::vector<int>(128, 1), 1), EMD_ERR_INCOMPLETE_SUM},
      {"stream ends early", "0" + inner_codes_1_34_0_33(), EMD_ERR_STREAM_END},
  };
  for (const Case &c : cases) {
    const Bytes stream = bits(c.stream, 4);
    EmdBitReader reader;
    emd_reader_init(&reader, stream.data(), stream.data() + stream.size());
    std::vector<unsigned char> lengths(1024);
    EXPECT_EQ(emd_decode_lengths(&reader, lengths.data(), 1024), c.code) << c.what;
  }
}

// ---- header ----

void put_be32(Bytes &out, uint32_t v) {
  // Appends v big-endian, most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void set_be32(Bytes &file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) file[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The header length H sits big-endian in bytes 64..67.
uint32_t header_length_of(const Bytes &file) {
  return (uint32_t(file[64]) << 24) | (uint32_t(file[65]) << 16) | (uint32_t(file[66]) << 8) | file[67];
}

// The header checksum fills the last four bytes of the header and covers bytes 0..H-5.
void fix_checksum(Bytes &file) {
  const uint32_t h = header_length_of(file);
  set_be32(file, h - 4, emd_crc32(file.data(), int(h - 4)));
}

// A compressed file of one raw block "hello", written by hand: block size 2^13, one block,
// stored 5 bytes, last block 5 bytes, all distances 1, and the given code-length stream.
Bytes hello_file(const std::string &lengths_stream = "1") {
  // Layout: banner, H, bytes 0 0 13 24 (byte 70 = block-size exponent, byte 71 = distance count),
  // block count, a word with the magic, 8 zero bytes whose first four get the block checksum, then
  // the bit fields, the code-length stream and the header checksum.
  Bytes file(emd_banner, emd_banner + 64);
  std::string stream_a = bits_of(5, 13) + bits_of(5, 13);
  for (int d = 0; d < 24; d++) stream_a += bits_of(1, 13);
  Bytes a = bits(stream_a, 0);
  // 26 fields of 13 bits are 338 bits, padded to 43 whole bytes.
  a.resize((13 * (1 + 25) + 7) / 8, 0);
  const Bytes b = bits(lengths_stream, 0);
  put_be32(file, uint32_t(80 + 8 + a.size() + b.size() + 4));
  file.insert(file.end(), {0, 0, 13, 24});
  put_be32(file, 1);
  put_be32(file, 0x004001F5u);
  file.resize(file.size() + 8, 0);
  file.insert(file.end(), a.begin(), a.end());
  file.insert(file.end(), b.begin(), b.end());
  file.resize(file.size() + 4, 0);
  const char *hello = "hello";
  set_be32(file, 80, emd_crc32(reinterpret_cast<const unsigned char *>(hello), 5));
  // Byte 80 holds the block checksum inside the covered range, so the header checksum is computed
  // after it; the raw data follows the header.
  fix_checksum(file);
  file.insert(file.end(), hello, hello + 5);
  return file;
}

// The file is closed before the result is used, so an opened EmdInfo must not depend on the FILE.
int open_bytes(const Bytes &file, EmdInfo **info) {
  FILE *f = tmpfile();
  fwrite(file.data(), 1, file.size(), f);
  rewind(f);
  const int rc = emd_open(info, f);
  fclose(f);
  return rc;
}

TEST(EmdOpen, HandWrittenFileDecodes) {
  TempDir dir;
  write_file(dir / "hello.emd", hello_file());
  Bytes out;
  ASSERT_TRUE(decode_whole_file(dir / "hello.emd", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
}

TEST(EmdOpen, HeaderChecks) {
  // Data code: lengths [2, 0 x 1023] (one symbol of length 2): x = 2, then x = 32 (repeat 0) with
  // the silent repeat symbol 41 (k = 9) and extra 478: 1021 + 2 zeros.
  std::vector<int> inner(128, 0);
  inner[2] = inner[32] = inner[64 + 41] = 1;
  // The leading "0" is the extra flag bit of a 1024-length table.
  const std::string single_length_2 = "0" + short_lengths(inner, 1) + "0 1" + bits_of(478, 9);
  struct Case {
    const char *what;
    std::function<void(Bytes &)> mutate;
    int code;
  } cases[] = {
      {"intact", [](Bytes &) {}, 0},
      {"bytes 68 and 69 are not read", [](Bytes &f) { f[68] = 0x12, f[69] = 0x34, fix_checksum(f); }, 0},
      {"first 80 bytes short", [](Bytes &f) { f.resize(79); }, EMD_ERR_OPEN_SHORT_START},
      {"banner byte 0", [](Bytes &f) { f[0] ^= 1; }, EMD_ERR_OPEN_BANNER},
      {"banner byte 58 (CR)", [](Bytes &f) { f[58] = ' '; }, EMD_ERR_OPEN_BANNER},
      {"banner byte 63 (trailing zero)", [](Bytes &f) { f[63] = 1; }, EMD_ERR_OPEN_BANNER},
      {"H below 84", [](Bytes &f) { set_be32(f, 64, 83); }, EMD_ERR_OPEN_HEADER_SIZE},
      {"H negative", [](Bytes &f) { set_be32(f, 64, 0x80000000u); }, EMD_ERR_OPEN_HEADER_SIZE},
      {"b above 16", [](Bytes &f) { f[70] = 17; }, EMD_ERR_OPEN_HEADER_SIZE},
      {"byte 71 is 23", [](Bytes &f) { f[71] = 23; }, EMD_ERR_OPEN_DISTANCE_COUNT},
      {"magic", [](Bytes &f) { f[79] = 0xF4; }, EMD_ERR_OPEN_MAGIC},
      {"no blocks", [](Bytes &f) { set_be32(f, 72, 0); }, EMD_ERR_OPEN_HEADER_SIZE},
      {"more blocks than the header holds", [](Bytes &f) { set_be32(f, 72, 2); }, EMD_ERR_OPEN_HEADER_SIZE},
      {"block count near 2^32", [](Bytes &f) { set_be32(f, 72, 0xFFFFFFFFu); }, EMD_ERR_OPEN_HEADER_SIZE},
      {"header longer than the file", [](Bytes &f) { set_be32(f, 64, 0x7FFFFFF0u); }, EMD_ERR_OPEN_SHORT_HEADER},
      {"header cut short", [](Bytes &f) { f.resize(header_length_of(f) - 1); }, EMD_ERR_OPEN_SHORT_HEADER},
      {"checksum one bit", [](Bytes &f) { f[header_length_of(f) - 1] ^= 0x10; }, EMD_ERR_OPEN_CHECKSUM},
      {"covered byte changed", [](Bytes &f) { f[80] ^= 0x80; }, EMD_ERR_OPEN_CHECKSUM},
      {"code-length width 0",
       [](Bytes &f) { f = hello_file("0 0 00000"); }, EMD_ERR_OPEN_LENGTHS},
      {"code-length stream past the header",
       [](Bytes &f) { f = hello_file("0" + inner_codes_1_34_0_33()); }, EMD_ERR_OPEN_LENGTHS},
      {"data code rejected",
       [&](Bytes &f) { f = hello_file(single_length_2); }, EMD_ERR_OPEN_TABLE},
  };
  // Each case mutates a fresh copy of the valid file.
  for (const Case &c : cases) {
    Bytes file = hello_file();
    c.mutate(file);
    // A non-null pointer going in shows that emd_open overwrites it even on failure.
    EmdInfo *info = reinterpret_cast<EmdInfo *>(&file);  // must be replaced by the result
    EXPECT_EQ(open_bytes(file, &info), c.code) << c.what;
    if (c.code) {
      EXPECT_EQ(info, nullptr) << c.what;
    } else {
      ASSERT_NE(info, nullptr);
      // A good open reports the header's values: one block of 2^13 bytes with 5 in the last.
      EXPECT_EQ(info->block_count, 1u);
      EXPECT_EQ(info->block_size, 8192u);
      EXPECT_EQ(info->last_block_size, 5u);
    }
    // Also called with a null info in the error cases.
    emd_free(info);
  }
  // A null output pointer has its own error code.
  EXPECT_EQ(emd_open(nullptr, nullptr), EMD_ERR_OPEN_NULL_OUT);
}

}  // namespace
