// Discovery and registration of table files, and the services tb_reinit / tb_max_pieces.
//
// On Linux there are no drive letters: every directory entry is searched as it is, with "/"
// between directory and file name. Files are opened only while they are checked here; the block
// cache opens them again when a probe needs them.
//
// A file under a table's name that is no usable table (a size that does not fit the table, a
// compressed header that does not read or decode, blocks of another size) is passed over like a
// file that is not there, with an info string that names it: one damaged file, say in a folder a
// GUI hands over in the middle of a game, must not end the engine and with it every other table.
// Only a lack of memory for the registration itself ends the process.
#include "tablebase/tb_discover.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/globals.h"
#include "frontend/output.h"
#include "frontend/startup.h"
#include "tablebase/tb_cache.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_registry.h"
#include "tablebase/tb_services.h"

uint32_t compressed_file_count = 0;
int tb_max_pieces = 0;

// Directory entries longer than this are not searched (file names are built behind them).
constexpr size_t TB_MAX_DIRECTORY_CHARS = 1000;
constexpr int TB_LAST_ID_FORM_5 = 145;  // names without separator exist up to five pieces

[[noreturn]] static void tb_fatal() {
  fflush(stdout);
  quit_engine_fatal();
}

int tb_extent_count(int id, int side) {
  const TbDescriptor &d = tb_descriptors[id];
  if (!(d.flags & TB_SPLIT)) return 1;
  const uint64_t bytes = d.length[side] * ((d.flags & TB_WIDE) ? 2 : 1);
  return int(bytes >> 31) + 1;
}

// The end of the line of a file that is left out, after what is wrong with it.
constexpr char LEFT_OUT[] = " - table file not used";

bool tb_check_size(int id, int side, uint64_t count, const char *path) {
  const TbDescriptor &d = tb_descriptors[id];
  const uint64_t length = d.length[side];
  if (length == 0) return true;
  uint64_t full = length, rest = length;
  if (d.flags & TB_SPLIT) {
    full = (d.flags & TB_WIDE) ? uint64_t(1) << 30 : uint64_t(1) << 31;
    rest = length % full;
  }
  if (count == full || count == rest) return true;
  send_info_string("%s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "%s", path, full, rest, count, LEFT_OUT);
  return false;
}

static std::string extent_suffix(const TbDescriptor &d, int extent) {
  if (!(d.flags & TB_SPLIT)) return "";
  const char digit = extent < 10 ? char('0' + extent) : char('a' + extent - 10);
  return std::string(".") + digit;
}

// One name under which an extent's file may be stored.
struct NameForm {
  std::string path;
  bool compressed;
  bool tried;  // the form exists for this table
};

// The name forms of an extent in the order they are tried.
static void name_forms(const std::string &prefix, const TbDescriptor &d, int side, int extent, NameForm forms[5]) {
  const char *extension = side == 0 ? "nbw" : "nbb";
  const std::string stem = prefix + d.name;
  const bool split = d.flags & TB_SPLIT;
  forms[0] = {stem + extent_suffix(d, extent) + "." + extension, false, true};
  forms[1] = {stem + extent_suffix(d, extent) + "." + extension + ".emd", true, true};
  forms[2] = {stem + "_" + extension + ".emd", true, !split};
  forms[3] = {stem + "_" + extension + "_emd", true, !split};
  forms[4] = {stem + extension + ".emd", true, d.id <= TB_LAST_ID_FORM_5};
}

static bool plain_file_usable(FILE *file, const TbDescriptor &d, int side, const std::string &path) {
  // 16-bit tables and tables of 2^31 entries or more are checked only when read.
  if ((d.flags & TB_WIDE) || d.length[side] >= (uint64_t(1) << 31)) return true;
  if (fseeko(file, 0, SEEK_END) != 0) {
    send_info_string("Seek in %s failed%s", path.c_str(), LEFT_OUT);
    return false;
  }
  return tb_check_size(d.id, side, uint64_t(ftello(file)), path.c_str());
}

static const char *emd_error_text(int code) {
  static char text[32];
  switch (code & 255) {
    case EMD_READ_ERROR: return "read error";
    case EMD_NO_MEMORY: return "out of memory";
    case EMD_BROKEN: return "file broken";
    default: snprintf(text, sizeof text, "error %d", code); return text;
  }
}

// The decode information of a usable compressed file, or null.
static EmdInfo *compressed_file_info(FILE *file, const TbDescriptor &d, int side, const std::string &path) {
  EmdInfo *info = nullptr;
  const int code = emd_open(&info, file);
  if (code != 0) {
    // Out of memory too: the amount comes from the file's header, which may be damaged.
    send_info_string("Unable to read %s - %s%s", path.c_str(), emd_error_text(code), LEFT_OUT);
    return nullptr;
  }
  if (info->block_size != uint32_t(TB_BLOCK_BYTES)) {
    send_info_string("%s: Unsupported block size %d%s", path.c_str(), int(info->block_size), LEFT_OUT);
    emd_free(info);
    return nullptr;
  }
  const uint64_t count = (d.flags & TB_WIDE)
                             ? uint64_t(info->block_count - 1) * 4096 + info->last_block_size / 2
                             : uint64_t(info->block_count - 1) * 8192 + info->last_block_size;
  if (!tb_check_size(d.id, side, count, path.c_str())) {
    emd_free(info);
    return nullptr;
  }
  // Only files that are used need the decoder.
  compressed_file_count++;
  return info;
}

// The first name form that opens as a usable table file decides; `info` is its decode
// information (null for a plain file). False when there is none.
static bool find_usable_file(const std::string &prefix, const TbDescriptor &d, int side, int extent,
                             std::string &path, EmdInfo *&info) {
  NameForm forms[5];
  name_forms(prefix, d, side, extent, forms);
  for (const NameForm &form : forms) {
    if (!form.tried) continue;
    FILE *file = tb_open_table_file(form.path.c_str());
    if (!file) continue;
    info = form.compressed ? compressed_file_info(file, d, side, form.path) : nullptr;
    const bool usable = form.compressed ? info != nullptr : plain_file_usable(file, d, side, form.path);
    fclose(file);
    if (usable) {
      path = form.path;
      return true;
    }
  }
  return false;
}

bool tb_register_file(const char *dir, int id, int side, int extent) {
  TbDescriptor &d = tb_descriptors[id];
  const int file_side = (d.flags & TB_SYMMETRIC) ? 0 : side;
  if (d.file_name[file_side][extent]) return true;  // the first directory that holds it wins
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::string path;
  EmdInfo *info = nullptr;
  if (!find_usable_file(prefix, d, side, extent, path, info)) return false;
  // The names of the 440 tables always fit the material tree: a failure here is the program's own.
  if (!tb_register_material(&d)) {
    printf("*** Unable to register %s\n", path.c_str());
    tb_fatal();
  }
  char *name = static_cast<char *>(tb_alloc(path.size() + 1));
  memcpy(name, path.c_str(), path.size() + 1);
  free(d.file_name[side][extent]);
  d.file_name[side][extent] = name;
  if (!d.buckets[side]) {
    d.buckets[side] = static_cast<TbCacheNode **>(tb_alloc(TB_BUCKETS * sizeof(TbCacheNode *)));
    memset(d.buckets[side], 0, TB_BUCKETS * sizeof(TbCacheNode *));
  }
  emd_free(d.decode_info[side][extent]);
  d.decode_info[side][extent] = info;
  return true;
}

bool tb_register_side(const char *dir, int id, int side) {
  const int extents = tb_extent_count(id, side);
  bool registered = false;
  for (int extent = 0; extent < extents; extent++) {
    if (!tb_register_file(dir, id, side, extent)) break;
    registered = true;
  }
  return registered;
}

static void discard_registrations() {
  for (int id = 1; id <= TB_LAST_ID; id++) {
    TbDescriptor &d = tb_descriptors[id];
    for (int side = 0; side < TB_SIDES; side++) {
      free(d.buckets[side]);
      d.buckets[side] = nullptr;
      for (int extent = 0; extent < TB_MAX_EXTENTS; extent++) {
        free(d.file_name[side][extent]);
        d.file_name[side][extent] = nullptr;
        emd_free(d.decode_info[side][extent]);
        d.decode_info[side][extent] = nullptr;
      }
    }
  }
  free(tb_decoder);
  tb_decoder = nullptr;
}

int tb_init() {
  tb_close_files();
  tb_init_enumerations();
  material_tree_init();
  discard_registrations();
  int highest = 0;
  // Entries are separated by ";" or ","; an empty entry is the current directory, and the walk
  // runs at least once, so an empty list searches the current directory.
  const char *text = nalimov_path;
  for (;;) {
    const size_t length = strcspn(text, ";,");
    const std::string entry(text, length);
    if (entry.size() <= TB_MAX_DIRECTORY_CHARS) {
      for (int id = 1; id <= TB_LAST_ID; id++) {
        if (tb_register_side(entry.c_str(), id, 0) && id > highest) highest = id;
        if (!(tb_descriptors[id].flags & TB_SYMMETRIC) && tb_register_side(entry.c_str(), id, 1) && id > highest) {
          highest = id;
        }
      }
    }
    if (text[length] == 0) break;
    text += length + 1;
  }
  if (compressed_file_count != 0 && !tb_decoder) {
    const int code = emd_decoder_alloc(&tb_decoder);
    if (code != 0) {
      printf("*** Cannot allocate decode block: error code %d\n", code);
      tb_fatal();
    }
  }
  if (highest > TB_LAST_ID_5_MEN) return 6;
  if (highest > TB_LAST_ID_4_MEN) return 5;
  if (highest > TB_LAST_ID_3_MEN) return 4;
  return highest > 0 ? 3 : 0;
}

int tb_reinit() {
  tb_max_pieces = tb_init();
  if (tb_max_pieces != 0) {
    if (tb_cache) tb_cache_reset();
    else tb_max_pieces = 0;
  }
  return tb_max_pieces;
}
