// Compressed table files: the header reader `emd_open`, the checksum, the code-length table
// and the canonical Huffman decode tables.
#include "tablebase/tb_decode.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// The producer's banner opens every compressed file; a file without it is not one of ours.
const unsigned char emd_banner[EMD_BANNER_BYTES] =
    "Compressed by DATACOMP v 1.0 (c) 1991--1998 Andrew Kadatch\r\n\0\0\0";

static uint32_t emd_crc_table[256];
static bool emd_crc_table_built = false;

// The table is built with the reverse of the usual rule (XOR when the bit shifted out is 0),
// which is what the producer's checksums were computed with.
void emd_crc32_init() {
  if (emd_crc_table_built) return;
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int round = 0; round < 8; round++) {
      const bool low_bit = c & 1;
      c >>= 1;
      if (!low_bit) c ^= 0xEDB88320u;
    }
    emd_crc_table[i] = c;
  }
  emd_crc_table_built = true;
}

uint32_t emd_crc32(const unsigned char *data, int length) {
  emd_crc32_init();
  uint32_t crc = 0;
  for (int i = 0; i < length; i++) crc = emd_crc_table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

// ---- bit reader ----

static uint32_t emd_fetch_pair(EmdBitReader *reader) {
  uint32_t pair = 0;
  if (reader->in_pos + 2 <= reader->limit) {
    pair = (uint32_t(reader->in_pos[0]) << 8) | reader->in_pos[1];
  } else {
    reader->overrun = true;
  }
  reader->in_pos += 2;
  return pair;
}

void emd_reader_init(EmdBitReader *reader, const unsigned char *data, const unsigned char *limit) {
  reader->start = data;
  reader->limit = limit;
  reader->in_pos = data;
  reader->overrun = false;
  const uint32_t high = emd_fetch_pair(reader);
  const uint32_t low = emd_fetch_pair(reader);
  reader->window = (high << 16) | low;
  reader->bit_count = 16;
}

void emd_use_bits(EmdBitReader *reader, int k) {
  if (k == 0) return;
  reader->window <<= k;
  reader->bit_count -= k;
  if (reader->bit_count <= 0) {
    reader->window |= emd_fetch_pair(reader) << -reader->bit_count;
    reader->bit_count += 16;
  }
}

uint64_t emd_bits_used(const EmdBitReader *reader) {
  return uint64_t(reader->in_pos - reader->start) * 8 - 16 - reader->bit_count;
}

static uint32_t emd_get_bits(EmdBitReader *reader, int k) {
  const uint32_t value = emd_peek_bits(reader, k);
  emd_use_bits(reader, k);
  return value;
}

int emd_decode_symbol(EmdBitReader *reader, const int16_t *table, int lookup_bits) {
  int e = table[emd_peek_bits(reader, lookup_bits)];
  if (e >= 0) {
    emd_use_bits(reader, e & 31);
    return e >> 5;
  }
  emd_use_bits(reader, lookup_bits);
  while (e < 0) {
    e = table[-e + int(emd_peek_bits(reader, 1))];
    emd_use_bits(reader, 1);
  }
  return e;
}

// ---- Huffman tables ----

// Canonical code of the lengths (RFC 1951 numbering) as a table: 2^L entries indexed by the
// next L bits hold symbol * 32 + length, or -p for codes longer than L, where entries p and
// p + 1 are the two children (a symbol, or -q for a further pair).
int emd_build_huffman(int16_t *table, const unsigned char *lengths, int n, int lookup_bits) {
  int count[32] = {};
  for (int i = 0; i < n; i++) {
    if (lengths[i] > 31) return EMD_ERR_LENGTH_ABOVE_31;
    count[lengths[i]]++;
  }
  const int lookup_size = 1 << lookup_bits;
  int used = 0;
  int single = 0;
  for (int i = 0; i < n; i++) {
    if (lengths[i]) {
      used++;
      single = i;
    }
  }
  if (used == 0) {
    for (int i = 0; i < lookup_size; i++) table[i] = 0;
    return 0;
  }
  if (used == 1) {
    if (lengths[single] != 1) return EMD_ERR_SINGLE_NOT_1;
    for (int i = 0; i < lookup_size; i++) table[i] = int16_t(single * 32);
    return 0;
  }
  int nodes = 0;
  for (int l = 31; l >= 1; l--) {
    nodes += count[l];
    if (nodes & 1) return EMD_ERR_INCOMPLETE_ODD;
    nodes /= 2;
  }
  if (nodes != 1) return EMD_ERR_INCOMPLETE_SUM;

  // Tree part, deepest level first, written downwards from the end of the table. The region of
  // one level holds its inner nodes (pairs of the level below) above its leaves.
  int write = lookup_size + 2 * n;
  int below_top = write;  // region of the level below: [below_bottom, below_top)
  int below_bottom = write;
  for (int l = 31; l > lookup_bits; l--) {
    const int top = write;
    for (int p = below_top - 2; p >= below_bottom; p -= 2) table[--write] = int16_t(-p);
    for (int s = n - 1; s >= 0; s--) {
      if (lengths[s] == l) table[--write] = int16_t(s);
    }
    below_top = top;
    below_bottom = write;
  }
  int pos = lookup_size;
  for (int p = below_top - 2; p >= below_bottom; p -= 2) table[--pos] = int16_t(-p);
  for (int l = lookup_bits; l >= 1; l--) {
    for (int s = n - 1; s >= 0; s--) {
      if (lengths[s] != l) continue;
      for (int copy = 0; copy < (1 << (lookup_bits - l)); copy++) table[--pos] = int16_t(s * 32 + l);
    }
  }
  return 0;
}

// ---- code-length table ----

int emd_decode_lengths(EmdBitReader *reader, unsigned char *lengths, int n) {
  if (emd_get_bits(reader, 1)) {
    memset(lengths, 0, size_t(n));
    return reader->overrun ? EMD_ERR_STREAM_END : 0;
  }
  int i = 0;
  if (n <= 128) {
    const int width = int(emd_get_bits(reader, 5));
    if (width == 0 || width > 16) return EMD_ERR_WIDTH;
    while (i < n) {
      const uint32_t value = emd_get_bits(reader, width);
      lengths[i++] = value > 255 ? 255 : (unsigned char)value;
      if (value == 0) {
        const int zeros = int(emd_get_bits(reader, 4));
        if (i + zeros > n) return EMD_ERR_ZERO_RUN;
        for (int z = 0; z < zeros; z++) lengths[i++] = 0;
      }
    }
    return reader->overrun ? EMD_ERR_STREAM_END : 0;
  }
  unsigned char inner[128];
  int result = emd_decode_lengths(reader, inner, 128);
  if (result) return result;
  int16_t length_code[256 + 2 * 64];
  int16_t repeat_code[256 + 2 * 64];
  if ((result = emd_build_huffman(length_code, inner, 64, 8))) return result;
  if ((result = emd_build_huffman(repeat_code, inner + 64, 64, 8))) return result;
  while (i < n) {
    const int x = emd_decode_symbol(reader, length_code, 8);
    if (x < 32) {
      lengths[i++] = (unsigned char)x;
      continue;
    }
    const int r = emd_decode_symbol(reader, repeat_code, 8);
    int repeat = r;
    if (r >= 32) {
      const int k = r - 32;
      if (k > 16) return EMD_ERR_REPEAT_RUN;  // 2^k alone passes any table
      repeat = (1 << k) + 31 + int(emd_get_bits(reader, k));
    }
    if (i + repeat + 2 > n) return EMD_ERR_REPEAT_RUN;
    for (int c = 0; c < repeat + 2; c++) lengths[i++] = (unsigned char)(x - 32);
    if (reader->overrun) break;
  }
  return reader->overrun ? EMD_ERR_STREAM_END : 0;
}

// ---- header ----

static uint32_t read_be32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Size of the file behind the stream, or -1 when it cannot be told (not a regular file).
static int64_t emd_file_size(FILE *file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

void emd_free(EmdInfo *info) { free(info); }

// Fills the info from the checked header bytes; returns 0 or an error code.
static int emd_parse_header(EmdInfo *info, const unsigned char *header, uint32_t header_length, int b,
                            uint32_t n_blocks, uint64_t stream_b_offset) {
  EmdBitReader reader;
  const unsigned char *stream_limit = header + header_length - 4;
  emd_reader_init(&reader, header + 80 + 8 * uint64_t(n_blocks), header + header_length);
  const uint32_t full = 1u << b;
  uint64_t offset = header_length;
  for (uint32_t i = 0; i < n_blocks; i++) {
    uint32_t stored = emd_get_bits(&reader, b);
    if (stored == 0) stored = full;
    info->block_offsets[i] = offset;
    offset += stored;
  }
  info->block_offsets[n_blocks] = offset;
  uint32_t last = emd_get_bits(&reader, b);
  info->last_block_size = last == 0 ? full : last;
  for (int d = 0; d < EMD_DISTANCES; d++) info->distances[d] = -int32_t(emd_get_bits(&reader, b));

  unsigned char lengths[EMD_SYMBOLS];
  emd_reader_init(&reader, header + stream_b_offset, header + header_length);
  if (emd_decode_lengths(&reader, lengths, EMD_SYMBOLS) != 0 || reader.overrun ||
      stream_b_offset * 8 + emd_bits_used(&reader) > uint64_t(stream_limit - header) * 8) {
    return EMD_ERR_OPEN_LENGTHS;
  }
  if (emd_build_huffman(info->decode_table, lengths, EMD_SYMBOLS, EMD_LOOKUP_BITS) != 0) {
    return EMD_ERR_OPEN_TABLE;
  }
  return 0;
}

int emd_open(EmdInfo **out, FILE *file) {
  if (!out) return EMD_ERR_OPEN_NULL_OUT;
  emd_crc32_init();
  *out = nullptr;
  unsigned char start[80];
  if (!file || fread(start, 1, 80, file) != 80) return EMD_ERR_OPEN_SHORT_START;
  if (memcmp(start, emd_banner, EMD_BANNER_BYTES) != 0) return EMD_ERR_OPEN_BANNER;
  const int32_t header_length = int32_t(read_be32(start + 64));
  const int b = start[70];
  if (b > 16 || header_length < 84) return EMD_ERR_OPEN_HEADER_SIZE;
  if (start[71] != EMD_DISTANCES) return EMD_ERR_OPEN_DISTANCE_COUNT;
  const uint32_t n_blocks = read_be32(start + 72);
  if (read_be32(start + 76) != 0x004001F5u) return EMD_ERR_OPEN_MAGIC;
  // The header must hold every field its block count asks for: the checksum pairs, both bit
  // streams and the final checksum. Block size 1 (b = 0) cannot hold a table either.
  const uint64_t stream_b_offset =
      80 + 8 * uint64_t(n_blocks) + (uint64_t(b) * (uint64_t(n_blocks) + 25) + 7) / 8;
  if (n_blocks == 0 || b == 0 || stream_b_offset + 4 > uint64_t(header_length)) {
    return EMD_ERR_OPEN_HEADER_SIZE;
  }
  // A header longer than its file cannot be read: say so before allocating it.
  const int64_t file_size = emd_file_size(file);
  if (file_size >= 0 && int64_t(header_length) > file_size) return EMD_ERR_OPEN_SHORT_HEADER;

  unsigned char *header = static_cast<unsigned char *>(malloc(size_t(header_length)));
  if (!header) return EMD_ERR_OPEN_HEADER_ALLOC;
  memcpy(header, start, 80);
  if (fread(header + 80, 1, size_t(header_length) - 80, file) != size_t(header_length) - 80) {
    free(header);
    return EMD_ERR_OPEN_SHORT_HEADER;
  }
  if (emd_crc32(header, header_length - 4) != read_be32(header + header_length - 4)) {
    free(header);
    return EMD_ERR_OPEN_CHECKSUM;
  }
  const uint64_t offsets_at = (sizeof(EmdInfo) + 7) & ~uint64_t(7);
  const uint64_t checksums_at = offsets_at + (uint64_t(n_blocks) + 1) * sizeof(uint64_t);
  const uint64_t info_bytes = checksums_at + uint64_t(n_blocks) * sizeof(uint32_t);
  EmdInfo *info = info_bytes > SIZE_MAX ? nullptr : static_cast<EmdInfo *>(malloc(size_t(info_bytes)));
  if (!info) {
    free(header);
    return EMD_ERR_OPEN_INFO_ALLOC;
  }
  info->block_offsets = reinterpret_cast<uint64_t *>(reinterpret_cast<unsigned char *>(info) + offsets_at);
  info->block_checksums = reinterpret_cast<uint32_t *>(reinterpret_cast<unsigned char *>(info) + checksums_at);
  for (uint32_t i = 0; i < n_blocks; i++) info->block_checksums[i] = read_be32(header + 80 + 8 * uint64_t(i));
  info->block_count = n_blocks;
  info->block_size = 1u << b;
  const int result = emd_parse_header(info, header, uint32_t(header_length), b, n_blocks, stream_b_offset);
  free(header);
  if (result) {
    free(info);
    return result;
  }
  *out = info;
  return 0;
}
