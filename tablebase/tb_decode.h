// Compressed table files (".emd"): header reader, checksum, Huffman tables and the block decoder.
//
// A compressed file holds a table side's bytes cut into blocks of equal decoded size, each block
// stored raw or as a Huffman-coded LZ stream with one code and 24 match distances for the whole
// file. `emd_open` reads and checks the header once (at registration) and keeps what the block
// decoder needs in an `EmdInfo`; the one `EmdDecoder` of the process decodes single blocks into
// cache slots.
//
// Everything read from a file is bounded here: a damaged header or block gives an error code,
// never a read or write outside the buffers.
#pragma once

#include <cstdint>
#include <cstdio>

// Error codes: 0 is success, the low 8 bits are the kind, the upper bits say which check failed.
enum : int {
  EMD_READ_ERROR = 2,
  EMD_NO_MEMORY = 5,
  EMD_BROKEN = 6,
  EMD_BAD_CALL = 7,
};

// emd_open
constexpr int EMD_ERR_OPEN_NULL_OUT = 178439;
constexpr int EMD_ERR_OPEN_SHORT_START = 180226;
constexpr int EMD_ERR_OPEN_BANNER = 180994;
constexpr int EMD_ERR_OPEN_HEADER_SIZE = 183302;  // b above 16, H below 84 or too short for its fields, N = 0
constexpr int EMD_ERR_OPEN_DISTANCE_COUNT = 184070;
constexpr int EMD_ERR_OPEN_MAGIC = 185350;
constexpr int EMD_ERR_OPEN_HEADER_ALLOC = 186117;
constexpr int EMD_ERR_OPEN_SHORT_HEADER = 187394;
constexpr int EMD_ERR_OPEN_CHECKSUM = 188934;
constexpr int EMD_ERR_OPEN_SCRATCH_ALLOC = 192517;
constexpr int EMD_ERR_OPEN_INFO_ALLOC = 194565;
constexpr int EMD_ERR_OPEN_LENGTHS = 207622;
constexpr int EMD_ERR_OPEN_TABLE = 209414;

// emd_decode_lengths / emd_build_huffman
constexpr int EMD_ERR_ZERO_RUN = 113414;
constexpr int EMD_ERR_REPEAT_RUN = 124678;
constexpr int EMD_ERR_LENGTH_ABOVE_31 = 84998;
constexpr int EMD_ERR_SINGLE_NOT_1 = 87814;
constexpr int EMD_ERR_INCOMPLETE_ODD = 91910;
constexpr int EMD_ERR_INCOMPLETE_SUM = 92934;
constexpr int EMD_ERR_WIDTH = 114182;        // entry width 0 or above 16
constexpr int EMD_ERR_STREAM_END = 114950;   // bit stream runs past its bytes

// block decoder
constexpr int EMD_ERR_INIT_NULL = 219911;
constexpr int EMD_ERR_ALLOC_NULL_OUT = 224263;
constexpr int EMD_ERR_ALLOC_RECORD = 225029;
constexpr int EMD_ERR_READ_BAD_DECODER = 229639;
constexpr int EMD_ERR_READ_BLOCK_NUMBER = 230407;
constexpr int EMD_ERR_READ_SEEK = 233218;
constexpr int EMD_ERR_READ_SHORT = 233730;
constexpr int EMD_ERR_READ_STORED_SIZE = 234246;  // stored size above the input buffer
constexpr int EMD_ERR_DECODE_BAD_DECODER = 239879;
constexpr int EMD_ERR_DECODE_LENGTH = 240647;
constexpr int EMD_ERR_DECODE_DAMAGED = 241158;  // the stream leaves its block (bits, source or length)
constexpr int EMD_ERR_DECODE_CHECKSUM = 241670;  // the decoded block differs from its checksum

constexpr uint32_t EMD_DECODER_MAGIC = 0x79a3f29d;
constexpr int EMD_BANNER_BYTES = 64;
extern const unsigned char emd_banner[EMD_BANNER_BYTES];

constexpr int EMD_LOOKUP_BITS = 13;
constexpr int EMD_SYMBOLS = 1024;
constexpr int EMD_DISTANCES = 24;
constexpr int EMD_TABLE_ENTRIES = (1 << EMD_LOOKUP_BITS) + 2 * EMD_SYMBOLS;

// Largest decoded block the decoder accepts: the tables' 8192 bytes.
constexpr int EMD_MAX_BLOCK = 8192;
// Bytes a decoded block may run past its end (short matches write four bytes, long copies in
// steps of 16); output buffers need this much slack behind the block.
constexpr int EMD_OUTPUT_SLACK = 15;

// Reads a bit stream most significant bit first: a 32-bit window whose top bits are the next
// bits, refilled two bytes at a time. Bytes at or beyond `limit` are never read: the reader
// feeds zero bits instead and sets `overrun`.
struct EmdBitReader {
  uint32_t window;
  int32_t bit_count;
  const unsigned char *in_pos;
  const unsigned char *start;
  const unsigned char *limit;
  bool overrun;
};

void emd_reader_init(EmdBitReader *reader, const unsigned char *data, const unsigned char *limit);
// Next k bits (0..16) without using them.
inline uint32_t emd_peek_bits(const EmdBitReader *reader, int k) {
  return k == 0 ? 0 : reader->window >> (32 - k);
}
void emd_use_bits(EmdBitReader *reader, int k);
// Number of bits used since the start.
uint64_t emd_bits_used(const EmdBitReader *reader);
// Decodes one symbol with a table of lookup width `lookup_bits` built by emd_build_huffman.
int emd_decode_symbol(EmdBitReader *reader, const int16_t *table, int lookup_bits);

struct EmdInfo {
  int16_t decode_table[EMD_TABLE_ENTRIES];
  int32_t distances[EMD_DISTANCES];  // stored negated
  // Offsets of the blocks' stored data: entry i for block i, entry block_count the end of the
  // data. Kept whole (64-bit) so that no run of blocks can overflow an offset field.
  uint64_t *block_offsets;
  // Checksum of every decoded block, from the header: a block that decodes to other bytes is
  // damaged and must not answer a probe.
  uint32_t *block_checksums;
  uint32_t block_size;
  uint32_t last_block_size;
  uint32_t block_count;
};

int emd_open(EmdInfo **out, FILE *file);
void emd_free(EmdInfo *info);
int emd_decode_lengths(EmdBitReader *reader, unsigned char *lengths, int n);
int emd_build_huffman(int16_t *table, const unsigned char *lengths, int n, int lookup_bits);
void emd_crc32_init();
uint32_t emd_crc32(const unsigned char *data, int length);

// The block decoder. `input` receives a block's stored data; behind it lie zero bytes that the
// bit reader's read-ahead may fetch.
constexpr int EMD_INPUT_SLACK = 8;

struct EmdDecoder {
  unsigned char *out;
  uint32_t expected;
  unsigned char *out_pos;
  const unsigned char *match_src;
  uint32_t pending;
  EmdBitReader reader;
  uint32_t magic;
  uint32_t stored;
  uint32_t block;
  bool checked;   // the whole block was compared with its checksum
  int32_t error;  // set when the stream left its block: decoding stops
  unsigned char input[EMD_MAX_BLOCK + EMD_INPUT_SLACK];
};

int emd_decoder_alloc(EmdDecoder **out);
int emd_decoder_init(EmdDecoder *dec, unsigned char *out);
int emd_read_block(EmdDecoder *dec, const EmdInfo *info, FILE *file, int block);
int emd_decode_block(EmdDecoder *dec, const EmdInfo *info, int length);
void emd_decode_until(const EmdInfo *info, EmdDecoder *dec, unsigned char *end);
uint64_t emd_block_offset(const EmdInfo *info, uint32_t block);

extern EmdDecoder *tb_decoder;
