// The block decoder: hand-written blocks for the match rules, error codes, and round trips
// through the independent test compressor (tools/tbcompress).
#include <cstring>
#include <random>

#include "tb_test_util.h"

namespace {

// One block written by hand: a decode table from the given code lengths, the distances, and the
// stored bytes in a temporary file.
struct HandBlock {
  EmdInfo *info = nullptr;
  FILE *file = nullptr;
  EmdDecoder *dec = nullptr;
  std::vector<unsigned char> slot = std::vector<unsigned char>(EMD_MAX_BLOCK + 36, 0xcc);

  HandBlock(const std::vector<std::pair<int, int>> &symbol_lengths, const std::vector<int> &distances,
            const Bytes &stored, const std::string &decoded) {
    info = static_cast<EmdInfo *>(calloc(1, sizeof(EmdInfo) + 2 * sizeof(uint64_t) + sizeof(uint32_t)));
    info->block_offsets = reinterpret_cast<uint64_t *>(info + 1);
    info->block_checksums = reinterpret_cast<uint32_t *>(info->block_offsets + 2);
    unsigned char lengths[EMD_SYMBOLS] = {};
    for (auto [symbol, length] : symbol_lengths) lengths[symbol] = (unsigned char)length;
    EXPECT_EQ(emd_build_huffman(info->decode_table, lengths, EMD_SYMBOLS, EMD_LOOKUP_BITS), 0);
    for (size_t d = 0; d < distances.size(); d++) info->distances[d] = -distances[d];
    info->block_offsets[0] = 0;
    info->block_offsets[1] = stored.size();
    info->block_checksums[0] = emd_crc32(reinterpret_cast<const unsigned char *>(decoded.data()), int(decoded.size()));
    info->block_count = 1;
    info->block_size = 8192;
    info->last_block_size = uint32_t(decoded.size());
    file = tmpfile();
    fwrite(stored.data(), 1, stored.size(), file);
    EXPECT_EQ(emd_decoder_alloc(&dec), 0);
    EXPECT_EQ(emd_decoder_init(dec, slot.data()), 0);
  }
  ~HandBlock() {
    fclose(file);
    free(info);
    free(dec);
  }
  int read() { return emd_read_block(dec, info, file, 0); }
  std::string out(size_t n) const { return std::string(slot.begin(), slot.begin() + long(n)); }
};

// 'x' = "0", match slot 0 code 2 (length 3) = "10", match slot 0 code 16 (2 extra bits) = "11".
const std::vector<std::pair<int, int>> kRunCode = {{'x', 1}, {256 + 2, 2}, {256 + 16, 2}};

TEST(EmdBlock, DistanceOneLengthTwentyRepeatsTheByte) {
  HandBlock h(kRunCode, {1}, bits("0 11 10", 0), std::string(21, 'x'));
  ASSERT_EQ(h.read(), 0);
  ASSERT_EQ(emd_decode_block(h.dec, h.info, 21), 0);
  EXPECT_EQ(h.out(21), std::string(21, 'x'));
}

TEST(EmdBlock, ShortMatchWritesFourBytesAndAdvancesByItsLength) {
  // a b, match distance 2 length 3 (writes a b a b), then z over the fourth byte.
  HandBlock h({{'a', 2}, {'b', 2}, {'z', 2}, {256 + 32 + 2, 2}}, {1, 2}, bits("00 01 11 10", 0), "ababaz");
  ASSERT_EQ(h.read(), 0);
  ASSERT_EQ(emd_decode_block(h.dec, h.info, 5), 0);
  EXPECT_EQ(h.out(6), "ababab");
  ASSERT_EQ(emd_decode_block(h.dec, h.info, 6), 0);
  EXPECT_EQ(h.out(6), "ababaz");
}

TEST(EmdBlock, RawBlockIsCopiedWithoutDecoding) {
  // The code would turn every bit into 'x'; a raw block must not be decoded at all.
  HandBlock h(kRunCode, {1}, Bytes{'r', 'a', 'w', '!'}, "raw!");
  ASSERT_EQ(h.read(), 0);
  EXPECT_EQ(h.out(4), "raw!");
  ASSERT_EQ(emd_decode_block(h.dec, h.info, 4), 0);
  EXPECT_EQ(h.out(4), "raw!");
}

TEST(EmdBlock, DamagedBlocksAreRefused) {
  struct Case {
    const char *what;
    std::string stream;
    std::string decoded;
    int code;
  } cases[] = {
      {"match before the start", "10 0", "xxxx", EMD_ERR_DECODE_DAMAGED},
      {"match past the block's end", "0 11 10", std::string(10, 'x'), EMD_ERR_DECODE_DAMAGED},
      {"stream runs out", "0", std::string(8192, 'x'), EMD_ERR_DECODE_DAMAGED},
      {"decodes to other bytes", "0 11 10", std::string(20, 'x') + "y", EMD_ERR_DECODE_CHECKSUM},
  };
  for (const Case &c : cases) {
    HandBlock h(kRunCode, {1}, bits(c.stream, 0), c.decoded);
    ASSERT_EQ(h.read(), 0) << c.what;
    EXPECT_EQ(emd_decode_block(h.dec, h.info, int(c.decoded.size())), c.code) << c.what;
  }
}

TEST(EmdBlock, CallErrors) {
  HandBlock h(kRunCode, {1}, bits("0 11 10", 0), std::string(21, 'x'));
  EmdDecoder wrong = *h.dec;
  wrong.magic = 0;
  EXPECT_EQ(emd_read_block(nullptr, h.info, h.file, 0), EMD_ERR_READ_BAD_DECODER);
  EXPECT_EQ(emd_read_block(&wrong, h.info, h.file, 0), EMD_ERR_READ_BAD_DECODER);
  EXPECT_EQ(emd_read_block(h.dec, h.info, h.file, 1), EMD_ERR_READ_BLOCK_NUMBER);
  EXPECT_EQ(emd_read_block(h.dec, h.info, h.file, -1), EMD_ERR_READ_BLOCK_NUMBER);
  ASSERT_EQ(h.read(), 0);
  EXPECT_EQ(emd_decode_block(nullptr, h.info, 21), EMD_ERR_DECODE_BAD_DECODER);
  EXPECT_EQ(emd_decode_block(&wrong, h.info, 21), EMD_ERR_DECODE_BAD_DECODER);
  EXPECT_EQ(emd_decode_block(h.dec, h.info, 0), EMD_ERR_DECODE_LENGTH);
  EXPECT_EQ(emd_decode_block(h.dec, h.info, 22), EMD_ERR_DECODE_LENGTH);
  EXPECT_EQ(emd_decoder_init(nullptr, h.slot.data()), EMD_ERR_INIT_NULL);
  EXPECT_EQ(emd_decoder_alloc(nullptr), EMD_ERR_ALLOC_NULL_OUT);

  h.info->block_offsets[1] = 100;  // stored data past the end of the file
  EXPECT_EQ(h.read(), EMD_ERR_READ_SHORT);
  h.info->block_offsets[1] = 9000;  // more than any block can hold
  EXPECT_EQ(h.read(), EMD_ERR_READ_STORED_SIZE);
}

// ---- round trips through the test compressor ----

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto &x : b) x = uint8_t(rng());
  return b;
}

// Bytes shaped like a table: long runs, values repeating with the board's strides, some noise.
Bytes table_like(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; i++) {
    const size_t square = i & 63;
    uint8_t v = (i / 64) % 7 == 0 ? 0 : uint8_t(100 + ((square * 3 + i / 4096) % 20));
    if (rng() % 50 == 0) v = uint8_t(rng());
    if ((i / 512) % 9 == 4) v = 0x81;
    b[i] = v;
  }
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(EmdRoundTrip, CompressorOutputDecodesToItsInput) {
  struct Case {
    const char *what;
    Bytes data;
    const char *options;
  } cases[] = {
      {"random, 13 blocks, last 1696", random_bytes(100000, 1), ""},
      {"zeros, 3 full blocks", Bytes(3 * 8192, 0), ""},
      {"one byte", Bytes{42}, ""},
      {"last block of one byte", table_like(8193, 2), ""},
      {"last block of 8191 bytes", table_like(2 * 8192 - 1, 3), ""},
      {"17 table-like blocks", table_like(17 * 8192 - 5, 4), ""},
      {"32 blocks mixed raw and compressed", concat({table_like(8 * 8192, 5), random_bytes(8 * 8192, 6),
                                                      table_like(16 * 8192, 7)}),
       ""},
      // Eight raw blocks in the upper half of a group of 16 add up to 65536 bytes.
      {"raw blocks 8..15", concat({Bytes(8 * 8192, 0), random_bytes(8 * 8192, 8), Bytes(3 * 8192, 7)}), ""},
      {"every block raw", table_like(5 * 8192 + 17, 9), "-raw"},
      {"lengths without repeats", table_like(4 * 8192, 10), "-norepeat"},
      {"one literal and one match", Bytes(8192, 'q'), ""},
  };
  TempDir dir;
  for (const Case &c : cases) {
    write_file(dir / "in.nbw", c.data);
    ASSERT_TRUE(run_tool(std::string("tbcompress ") + c.options + " " + (dir / "in.nbw") + " " + (dir / "in.emd")))
        << c.what;
    Bytes out;
    int error = 0;
    EXPECT_TRUE(decode_whole_file(dir / "in.emd", out, &error)) << c.what << " error " << error;
    EXPECT_TRUE(out == c.data) << c.what;
  }
}

TEST(EmdRoundTrip, BlocksOf16384BytesOpenButAreNotRead) {
  TempDir dir;
  write_file(dir / "in.nbw", table_like(40000, 11));
  ASSERT_TRUE(run_tool("tbcompress -b 14 " + (dir / "in.nbw") + " " + (dir / "in.emd")));
  FILE *f = fopen((dir / "in.emd").c_str(), "rb");
  EmdInfo *info = nullptr;
  ASSERT_EQ(emd_open(&info, f), 0);
  EXPECT_EQ(info->block_size, 16384u);
  EmdDecoder *dec = nullptr;
  std::vector<unsigned char> slot(EMD_MAX_BLOCK + 36);
  ASSERT_EQ(emd_decoder_alloc(&dec), 0);
  emd_decoder_init(dec, slot.data());
  EXPECT_EQ(emd_read_block(dec, info, f, 0), EMD_ERR_READ_STORED_SIZE);
  free(dec);
  emd_free(info);
  fclose(f);
}

// Decoding a block up to a cut and then to its end gives the bytes of decoding it at once, also
// when a long match crosses the cut and waits in `pending`.
TEST(EmdRoundTrip, DecodingResumesAtAnyCut) {
  TempDir dir;
  Bytes data = table_like(8192, 12);
  std::fill(data.begin() + 60, data.begin() + 700, 0x33);  // one long match across byte 100
  write_file(dir / "in.nbw", data);
  ASSERT_TRUE(run_tool("tbcompress " + (dir / "in.nbw") + " " + (dir / "in.emd")));
  FILE *f = fopen((dir / "in.emd").c_str(), "rb");
  EmdInfo *info = nullptr;
  ASSERT_EQ(emd_open(&info, f), 0);
  ASSERT_LT(info->block_offsets[1] - info->block_offsets[0], 8192u) << "block must be compressed";
  EmdDecoder *dec = nullptr;
  ASSERT_EQ(emd_decoder_alloc(&dec), 0);
  std::vector<unsigned char> slot(EMD_MAX_BLOCK + 36);
  std::vector<int> cuts = {1, 61, 100, 101, 699, 8191};
  for (int cut = 3; cut < 8192; cut += 97) cuts.push_back(cut);
  for (int cut : cuts) {
    std::fill(slot.begin(), slot.end(), 0xcc);
    emd_decoder_init(dec, slot.data());
    ASSERT_EQ(emd_read_block(dec, info, f, 0), 0);
    ASSERT_EQ(emd_decode_block(dec, info, cut), 0) << cut;
    EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + cut, data.begin())) << cut;
    ASSERT_EQ(emd_decode_block(dec, info, 8192), 0) << cut;
    EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + 8192, data.begin())) << cut;
  }
  free(dec);
  emd_free(info);
  fclose(f);
}

}  // namespace
