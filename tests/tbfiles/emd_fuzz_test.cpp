// Bounded fuzzing of the header reader and the block decoder: valid compressed files with random
// damage must give an error or bytes, never a read or write outside a buffer (the sanitizer
// build runs this too). Each test does a fixed number of rounds, so that its verdict depends on
// the reader's answers alone and not on how busy the machine is; the seed is printed so that a
// failure can be repeated.
#include <algorithm>
#include <random>

#include "tb_test_util.h"

namespace {

// Rounds of each test: about two seconds in the slowest tree (the sanitizer build, and the 32-bit
// build under the emulator).
constexpr int kDamagedFileRounds = 3000;
constexpr int kRandomStreamRounds = 5000;

Bytes seed_data(int kind, std::mt19937 &rng) {
  const size_t n = 2 * 8192 + 300 + rng() % 5000;
  Bytes b(n);
  for (size_t i = 0; i < n; i++) {
    switch (kind) {
      case 0: b[i] = uint8_t((i / 64) % 5 ? 0 : 90 + i % 7); break;
      case 1: b[i] = rng() % 16 == 0 ? uint8_t(rng()) : uint8_t(i % 64 < 8 ? 0x81 : 3); break;
      default: b[i] = uint8_t(rng()); break;
    }
  }
  return b;
}

void fix_checksum(Bytes &file) {
  const uint32_t h = (uint32_t(file[64]) << 24) | (uint32_t(file[65]) << 16) | (uint32_t(file[66]) << 8) | file[67];
  if (h < 84 || h > file.size()) return;
  const uint32_t crc = emd_crc32(file.data(), int(h - 4));
  for (int i = 0; i < 4; i++) file[h - 4 + uint32_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

void mutate(Bytes &file, std::mt19937 &rng) {
  // Header length from its field (small files: the low two bytes), kept inside the file.
  const size_t header = std::clamp<size_t>((size_t(file[66]) << 8) | file[67], 81, file.size() - 1);
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; e++) {
    if (file.size() <= header) return;
    switch (rng() % 6) {
      case 0:  // a bit of the header fields or streams
        file[64 + rng() % (header - 64)] ^= uint8_t(1 << (rng() % 8));
        break;
      case 1:  // a byte of the blocks
        file[header + rng() % (file.size() - header)] = uint8_t(rng());
        break;
      case 2:  // a run of random bytes anywhere
        for (size_t i = rng() % file.size(), n = rng() % 40; n-- && i < file.size(); i++) file[i] = uint8_t(rng());
        break;
      case 3:  // cut the file
        file.resize(std::max<size_t>(1, rng() % file.size()));
        break;
      case 4:  // a field of the header
        file[64 + rng() % 16] = uint8_t(rng());
        break;
      default:  // a bit of the blocks
        file[header + rng() % (file.size() - header)] ^= uint8_t(1 << (rng() % 8));
        break;
    }
  }
  if (rng() % 4) fix_checksum(file);
}

TEST(EmdFuzz, DamagedFilesNeverBreakTheReader) {
  TempDir dir;
  const uint32_t seed = uint32_t(std::random_device{}());
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::pair<Bytes, Bytes>> seeds;  // original bytes, compressed file
  for (int kind = 0; kind < 3; kind++) {
    const Bytes data = seed_data(kind, rng);
    write_file(dir / "seed.nbw", data);
    for (const char *options : {"", "-norepeat "}) {
      ASSERT_TRUE(run_tool(std::string("tbcompress ") + options + (dir / "seed.nbw") + " " + (dir / "seed.emd")));
      seeds.push_back({data, read_file(dir / "seed.emd")});
    }
  }
  printf("fuzz: seed %u\n", seed);
  int rounds = 0, opened = 0, decoded = 0;
  for (; rounds < kDamagedFileRounds; rounds++) {
    const auto &[data, original] = seeds[rng() % seeds.size()];
    Bytes file = original;
    mutate(file, rng);
    write_file(dir / "fuzz.emd", file);
    Bytes out;
    int error = 0;
    if (decode_whole_file(dir / "fuzz.emd", out, &error)) {
      // Damage that every block survives must not change a single byte: never a wrong value.
      decoded++;
      ASSERT_TRUE(out == data) << "round " << rounds;
    }
    opened += error == 0 || error >= EMD_ERR_INIT_NULL;  // header accepted
  }
  printf("fuzz: %d rounds, %d opened, %d decoded whole\n", rounds, opened, decoded);
}

// Random block data behind a valid header: the decoder gets garbage streams with a real code.
TEST(EmdFuzz, RandomBlockStreams) {
  TempDir dir;
  const uint32_t seed = uint32_t(std::random_device{}());
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  write_file(dir / "seed.nbw", seed_data(1, rng));
  ASSERT_TRUE(run_tool("tbcompress " + (dir / "seed.nbw") + " " + (dir / "seed.emd")));
  FILE *f = fopen((dir / "seed.emd").c_str(), "r+b");
  EmdInfo *info = nullptr;
  ASSERT_EQ(emd_open(&info, f), 0);
  EmdDecoder *dec = nullptr;
  ASSERT_EQ(emd_decoder_alloc(&dec), 0);
  std::vector<unsigned char> slot(EMD_MAX_BLOCK + 36);
  const uint64_t start = info->block_offsets[0];
  const uint64_t end = info->block_offsets[info->block_count];
  Bytes noise(size_t(end - start));
  printf("fuzz: seed %u\n", seed);
  for (int round = 0; round < kRandomStreamRounds; round++) {
    const int density = 1 + int(rng() % 8);  // sparse streams decode further
    for (auto &x : noise) x = (rng() % 8) < uint32_t(density) ? uint8_t(rng()) : 0;
    fseeko(f, off_t(start), SEEK_SET);
    fwrite(noise.data(), 1, noise.size(), f);
    fflush(f);
    for (uint32_t b = 0; b < info->block_count; b++) {
      emd_decoder_init(dec, slot.data());
      if (emd_read_block(dec, info, f, int(b)) == 0) (void)emd_decode_block(dec, info, int(dec->expected));
    }
  }
  free(dec);
  emd_free(info);
  fclose(f);
}

}  // namespace
