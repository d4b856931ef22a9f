// The block decoder: reads one block's stored data and decodes it into a cache slot.
//
// A damaged block must not make the decoder read or write outside its buffers: the bit reader
// stops at the stored data (plus the read-ahead), a match may neither start before the block
// nor end past its decoded size, and any of these ends the block with EMD_ERR_DECODE_DAMAGED.
#include <cstdlib>
#include <cstring>

#include "tablebase/tb_decode.h"

EmdDecoder *tb_decoder = nullptr;

int emd_decoder_init(EmdDecoder *dec, unsigned char *out) {
  if (!dec) return EMD_ERR_INIT_NULL;
  dec->out = out;
  dec->out_pos = out;
  dec->reader.in_pos = dec->input;
  dec->pending = 0;
  dec->error = 0;
  dec->magic = EMD_DECODER_MAGIC;
  return 0;
}

int emd_decoder_alloc(EmdDecoder **out) {
  if (!out) return EMD_ERR_ALLOC_NULL_OUT;
  *out = nullptr;
  EmdDecoder *dec = static_cast<EmdDecoder *>(calloc(1, sizeof(EmdDecoder)));
  if (!dec) return EMD_ERR_ALLOC_RECORD;
  emd_decoder_init(dec, nullptr);
  *out = dec;
  return 0;
}

uint64_t emd_block_offset(const EmdInfo *info, uint32_t block) { return info->block_offsets[block]; }

int emd_read_block(EmdDecoder *dec, const EmdInfo *info, FILE *file, int block) {
  if (!dec || dec->magic != EMD_DECODER_MAGIC || !dec->out || !info) return EMD_ERR_READ_BAD_DECODER;
  const uint32_t number = uint32_t(block);
  if (number >= info->block_count) return EMD_ERR_READ_BLOCK_NUMBER;
  dec->expected = number == info->block_count - 1 ? info->last_block_size : info->block_size;
  const uint64_t start = emd_block_offset(info, number);
  const uint64_t end = emd_block_offset(info, number + 1);
  if (dec->expected > EMD_MAX_BLOCK || end < start || end - start > EMD_MAX_BLOCK) {
    return EMD_ERR_READ_STORED_SIZE;
  }
  const uint32_t stored = uint32_t(end - start);
  if (start > uint64_t(INT64_MAX) || fseeko(file, off_t(start), SEEK_SET) != 0) return EMD_ERR_READ_SEEK;
  if (fread(dec->input, 1, stored, file) != stored) return EMD_ERR_READ_SHORT;
  memset(dec->input + stored, 0, EMD_INPUT_SLACK);
  dec->stored = stored;
  dec->block = number;
  dec->checked = false;
  dec->pending = 0;
  dec->error = 0;
  if (stored == dec->expected) {
    memcpy(dec->out, dec->input, stored);
    dec->out_pos = dec->out + stored;
  } else {
    dec->out_pos = dec->out;
  }
  return 0;
}

int emd_decode_block(EmdDecoder *dec, const EmdInfo *info, int length) {
  if (!dec || dec->magic != EMD_DECODER_MAGIC || !info) return EMD_ERR_DECODE_BAD_DECODER;
  if (length < 1 || uint32_t(length) > dec->expected) return EMD_ERR_DECODE_LENGTH;
  emd_decode_until(info, dec, dec->out + length);
  if (!dec->error && !dec->checked && dec->out_pos >= dec->out + dec->expected) {
    dec->checked = true;
    if (emd_crc32(dec->out, int(dec->expected)) != info->block_checksums[dec->block]) {
      dec->error = EMD_ERR_DECODE_CHECKSUM;
    }
  }
  return dec->error;
}

// Copies n match bytes one after the other, so that a source overlapping the destination
// repeats the bytes just written. A copy longer than 16 bytes that would pass `end` stops there
// and leaves the rest pending for the next call.
static void emd_copy_match(EmdDecoder *dec, unsigned char *&out_pos, const unsigned char *&src, uint32_t n,
                           const unsigned char *end) {
  if (n > 16 && out_pos + n > end) {
    dec->pending = uint32_t(out_pos + n - end);
    n = uint32_t(end - out_pos);
  }
  for (uint32_t i = 0; i < n; i++) *out_pos++ = *src++;
}

void emd_decode_until(const EmdInfo *info, EmdDecoder *dec, unsigned char *end) {
  if (dec->error || dec->out_pos >= end) return;
  unsigned char *const out = dec->out;
  unsigned char *out_pos = dec->out_pos;
  const unsigned char *src = dec->match_src;
  EmdBitReader reader = dec->reader;
  if (out_pos == out) {
    emd_reader_init(&reader, dec->input, dec->input + dec->stored + 4);
    dec->pending = 0;
  } else if (dec->pending) {
    const uint32_t n = dec->pending;
    dec->pending = 0;
    emd_copy_match(dec, out_pos, src, n, end);
  }
  const uint32_t expected = dec->expected;
  while (out_pos < end) {
    if (reader.overrun) {
      dec->error = EMD_ERR_DECODE_DAMAGED;
      break;
    }
    const int s = emd_decode_symbol(&reader, info->decode_table, EMD_LOOKUP_BITS);
    if (s < 256) {
      *out_pos++ = (unsigned char)s;
      continue;
    }
    const int slot = (s - 256) >> 5;
    const int code = (s - 256) & 31;
    const uint32_t pos = uint32_t(out_pos - out);
    const uint32_t distance = uint32_t(-info->distances[slot]);
    if (distance == 0 || distance > pos) {
      dec->error = EMD_ERR_DECODE_DAMAGED;
      break;
    }
    src = out_pos - distance;
    uint32_t length;
    if (code <= 14) {
      length = uint32_t(code) + 1;
    } else {
      const int k = code - 14;
      uint32_t extra;
      if (k == 17) {
        extra = emd_peek_bits(&reader, 16) << 1;
        emd_use_bits(&reader, 16);
        extra |= emd_peek_bits(&reader, 1);
        emd_use_bits(&reader, 1);
      } else {
        extra = emd_peek_bits(&reader, k);
        emd_use_bits(&reader, k);
      }
      length = (1u << k) + 14 + extra;
    }
    if (uint64_t(pos) + length > expected) {
      dec->error = EMD_ERR_DECODE_DAMAGED;
      break;
    }
    if (code <= 3) {
      // Short matches always move four bytes; only `length` of them count.
      for (int i = 0; i < 4; i++) out_pos[i] = src[i];
      src += length;
      out_pos += length;
    } else {
      emd_copy_match(dec, out_pos, src, length, end);
    }
  }
  dec->out_pos = out_pos;
  dec->match_src = src;
  dec->reader = reader;
}
