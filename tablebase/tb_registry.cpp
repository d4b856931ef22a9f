// The 441 table descriptors and the material tree.
#include "tablebase/tb_registry.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "tablebase/tb_index_engine.h"
#include "tablebase/tb_recipe.h"

namespace {

// Names by id: 3 men 1-5, 4 men 6-35, 5 men 36-145, 6 men 146-440; 0 is the placeholder.
constexpr const char* kTableNames[TB_DESCRIPTOR_COUNT] = {
    "kk",
    "kpk", "knk", "kbk", "krk", "kqk", "kpkp", "knkp", "knkn", "kbkp", "kbkn", "kbkb", "krkp", "krkn", "krkb",
    "krkr", "kqkp", "kqkn", "kqkb", "kqkr", "kqkq", "kppk", "knpk", "knnk", "kbpk", "kbnk", "kbbk", "krpk",
    "krnk", "krbk", "krrk", "kqpk", "kqnk", "kqbk", "kqrk", "kqqk", "kppkp", "kppkn", "kppkb", "kppkr",
    "kppkq", "knpkp", "knpkn", "knpkb", "knpkr", "knpkq", "knnkp", "knnkn", "knnkb", "knnkr", "knnkq",
    "kbpkp", "kbpkn", "kbpkb", "kbpkr", "kbpkq", "kbnkp", "kbnkn", "kbnkb", "kbnkr", "kbnkq", "kbbkp",
    "kbbkn", "kbbkb", "kbbkr", "kbbkq", "krpkp", "krpkn", "krpkb", "krpkr", "krpkq", "krnkp", "krnkn",
    "krnkb", "krnkr", "krnkq", "krbkp", "krbkn", "krbkb", "krbkr", "krbkq", "krrkp", "krrkn", "krrkb",
    "krrkr", "krrkq", "kqpkp", "kqpkn", "kqpkb", "kqpkr", "kqpkq", "kqnkp", "kqnkn", "kqnkb", "kqnkr",
    "kqnkq", "kqbkp", "kqbkn", "kqbkb", "kqbkr", "kqbkq", "kqrkp", "kqrkn", "kqrkb", "kqrkr", "kqrkq",
    "kqqkp", "kqqkn", "kqqkb", "kqqkr", "kqqkq", "kpppk", "knppk", "knnpk", "knnnk", "kbppk", "kbnpk",
    "kbnnk", "kbbpk", "kbbnk", "kbbbk", "krppk", "krnpk", "krnnk", "krbpk", "krbnk", "krbbk", "krrpk",
    "krrnk", "krrbk", "krrrk", "kqppk", "kqnpk", "kqnnk", "kqbpk", "kqbnk", "kqbbk", "kqrpk", "kqrnk",
    "kqrbk", "kqrrk", "kqqpk", "kqqnk", "kqqbk", "kqqrk", "kqqqk", "knnknn", "kbnknn", "kbbknn", "kbbkbn",
    "kbbkbb", "krnknn", "krnkbb", "krbknn", "krbkbb", "krrknn", "krrkbn", "krrkbb", "krrkrn", "krrkrb",
    "krrkrr", "kqnknn", "kqnkbb", "kqnkrr", "kqbknn", "kqbkbb", "kqbkrr", "kqrknn", "kqrkbb", "kqrkrr",
    "kqqknn", "kqqkbn", "kqqkbb", "kqqkrn", "kqqkrb", "kqqkrr", "kqqkqn", "kqqkqb", "kqqkqr", "kqqkqq",
    "kbnkbn", "krnkrn", "krbkrb", "kqnkqn", "kqbkqb", "kqrkqr", "krnkbn", "krbkbn", "krbkrn", "kqnkbn",
    "kqnkrn", "kqnkrb", "kqbkbn", "kqbkrn", "kqbkrb", "kqbkqn", "kqrkbn", "kqrkrn", "kqrkrb", "kqrkqn",
    "kqrkqb", "kppkpp", "knpkpp", "knpknp", "knnkpp", "knnknp", "kbpkpp", "kbpknp", "kbpknn", "kbpkbp",
    "kbnkpp", "kbnknp", "kbnkbp", "kbbkpp", "kbbknp", "kbbkbp", "krpkpp", "krpknp", "krpknn", "krpkbp",
    "krpkbn", "krpkbb", "krpkrp", "krnkpp", "krnknp", "krnkbp", "krnkrp", "krbkpp", "krbknp", "krbkbp",
    "krbkrp", "krrkpp", "krrknp", "krrkbp", "krrkrp", "kqpkpp", "kqpknp", "kqpknn", "kqpkbp", "kqpkbn",
    "kqpkbb", "kqpkrp", "kqpkrn", "kqpkrb", "kqpkrr", "kqpkqp", "kqnkpp", "kqnknp", "kqnkbp", "kqnkrp",
    "kqnkqp", "kqbkpp", "kqbknp", "kqbkbp", "kqbkrp", "kqbkqp", "kqrkpp", "kqrknp", "kqrkbp", "kqrkrp",
    "kqrkqp", "kqqkpp", "kqqknp", "kqqkbp", "kqqkrp", "kqqkqp", "knnnkn", "kbnnkn", "kbbnkn", "kbbbkn",
    "krnnkn", "krbbkn", "krrnkn", "krrbkn", "krrrkn", "kqnnkn", "kqbbkn", "kqrrkn", "kqqnkn", "kqqbkn",
    "kqqrkn", "kqqqkn", "knnnkb", "kbnnkb", "kbbnkb", "kbbbkb", "krnnkb", "krbbkb", "krrnkb", "krrbkb",
    "krrrkb", "kqnnkb", "kqbbkb", "kqrrkb", "kqqnkb", "kqqbkb", "kqqrkb", "kqqqkb", "knnnkr", "kbnnkr",
    "kbbnkr", "kbbbkr", "krnnkr", "krbbkr", "krrnkr", "krrbkr", "krrrkr", "kqnnkr", "kqbbkr", "kqrrkr",
    "kqqnkr", "kqqbkr", "kqqrkr", "kqqqkr", "knnnkq", "kbnnkq", "kbbnkq", "kbbbkq", "krnnkq", "krbbkq",
    "krrnkq", "krrbkq", "krrrkq", "kqnnkq", "kqbbkq", "kqrrkq", "kqqnkq", "kqqbkq", "kqqrkq", "kqqqkq",
    "krbnkn", "kqbnkn", "kqrnkn", "kqrbkn", "krbnkb", "kqbnkb", "kqrnkb", "kqrbkb", "krbnkr", "kqbnkr",
    "kqrnkr", "kqrbkr", "krbnkq", "kqbnkq", "kqrnkq", "kqrbkq", "kpppkp", "knppkp", "knnpkp", "knnnkp",
    "kbppkp", "kbnpkp", "kbnnkp", "kbbpkp", "kbbnkp", "kbbbkp", "krppkp", "krnpkp", "krnnkp", "krbpkp",
    "krbnkp", "krbbkp", "krrpkp", "krrnkp", "krrbkp", "krrrkp", "kqppkp", "kqnpkp", "kqnnkp", "kqbpkp",
    "kqbnkp", "kqbbkp", "kqrpkp", "kqrnkp", "kqrbkp", "kqrrkp", "kqqpkp", "kqqnkp", "kqqbkp", "kqqrkp",
    "kqqqkp", "kpppkn", "knppkn", "knnpkn", "kbppkn", "kbnpkn", "kbbpkn", "krppkn", "krnpkn", "krbpkn",
    "krrpkn", "kqppkn", "kqnpkn", "kqbpkn", "kqrpkn", "kqqpkn", "kpppkb", "knppkb", "knnpkb", "kbppkb",
    "kbnpkb", "kbbpkb", "krppkb", "krnpkb", "krbpkb", "krrpkb", "kqppkb", "kqnpkb", "kqbpkb", "kqrpkb",
    "kqqpkb", "kpppkr", "knppkr", "knnpkr", "kbppkr", "kbnpkr", "kbbpkr", "krppkr", "krnpkr", "krbpkr",
    "krrpkr", "kqppkr", "kqnpkr", "kqbpkr", "kqrpkr", "kqqpkr", "kpppkq", "knppkq", "knnpkq", "kbppkq",
    "kbnpkq", "kbbpkq", "krppkq", "krnpkq", "krbpkq", "krrpkq", "kqppkq", "kqnpkq", "kqbpkq", "kqrpkq",
    "kqqpkq",
};

// Each name here gets TB_SYMMETRIC from flags_of. That flag makes side 1 take side 0's length in
// make_lengths and keeps tb_register_material from adding a colour-swapped entry. For the pawn
// names in the list, it also makes tb_make_recipe build side 1 as side 0 with swap_lists set.
constexpr const char* kSymmetricTables[] = {
    "knkn", "kbkb", "krkr", "kqkq", "knnknn", "kbbkbb", "krrkrr", "kqqkqq", "kbnkbn", "krnkrn", "krbkrb",
    "kqnkqn", "kqbkqb", "kqrkqr", "kppkpp", "knpknp", "kbpkbp", "krpkrp", "kqpkqp",
};

// Names here get TB_WIDE. tb_entry reads such tables as two bytes per entry, low then high, in
// blocks of 4096 entries, rather than one byte per entry in blocks of 8192.
constexpr const char* kWideTables[] = {
    "krnknn", "krnkbb", "krbknn", "kqnkrr", "krnkbn", "kppkpp", "knpkpp", "knnkpp", "knnknp", "kbpkpp",
    "kbpknp", "kbpknn", "kbnkpp", "kbnknp", "kbbknp", "krpkpp", "krpknp", "krpknn", "krpkbp", "krpkbn",
    "krpkbb", "krnkpp", "krnknp", "krnkbp", "krbkpp", "krbknp", "krrkpp", "krrknp", "kqpkpp", "kqpkrb",
    "kqpkrr", "kqpkqp", "kqnkpp", "kqnkqp", "kqbkqp", "kqrkqp", "kpppkp", "knppkp", "kbppkp", "kbnpkp",
    "kbbpkp", "krppkp", "krnpkp", "krbpkp", "krrpkp", "kqppkp", "kqnpkp", "kqbpkp", "kbppkr", "kbnpkr",
    "kbbpkr", "kpppkq", "knppkq", "kbppkq", "kbnpkq", "kbbpkq", "krppkq", "krnpkq", "krbpkq", "krrpkq",
    "kqppkq", "kqnpkq", "kqbpkq", "kqrpkq",
};

// Six-man tables with a pawn are split, except these; the last seven are pawnless ones that are.
constexpr const char* kSplitExceptions[] = {
    "kppkpp", "knnkpp", "kbbkpp", "krrkpp", "kqqkpp", "kpppkp", "knnnkp", "kbbbkp", "krrrkp", "kqqqkp",
    "kpppkn", "kpppkb", "kpppkr", "kpppkq", "krnkbn", "krbkbn", "kqnkrn", "kqnkrb", "kqbkrn", "kqbkrb",
    "kqbnkq",
};
// Position in kSplitExceptions where the pawnless names start: entries 0 to 13 all contain a pawn,
// and entries 14 to 20 do not. Moving a name across this boundary flips its meaning in flags_of.
constexpr int kSplitPawnlessFrom = 14;

// Linear scan over list[from, to). string_view equality compares the characters, not the pointers,
// so a name built elsewhere still matches. The defaults cover the whole array.
template <size_t N>
constexpr bool listed(const char* const (&list)[N], std::string_view name, size_t from = 0, size_t to = N) {
  for (size_t i = from; i < to; ++i)
    if (name == list[i]) return true;
  return false;
}

// A table name has one letter per man, kings included, so its length is the number of men: "kqkp"
// gives 4.
constexpr int men_of(std::string_view name) { return int(name.size()); }

// Flags come only from list membership and the letters of the name, so the result depends on
// nothing but the name.
constexpr uint32_t flags_of(std::string_view name) {
  uint32_t flags = 0;
  if (listed(kSymmetricTables, name)) flags |= TB_SYMMETRIC;
  if (listed(kWideTables, name)) flags |= TB_WIDE;
  // Any 'p' in the name marks a table with pawns, on either side.
  bool pawns = name.find('p') != std::string_view::npos;
  if (men_of(name) == 6) {
    // Only six-man tables can be split, and the exception list works one way for pawn tables and
    // the other way for pawnless ones. "krpkrp" has pawns and is not among entries 0 to 13, so it
    // is split. "krbkbn" is pawnless and among entries 14 to 20, so it is split. "kqqkqq" is
    // pawnless and unlisted, so it is not.
    if (pawns ? !listed(kSplitExceptions, name, 0, kSplitPawnlessFrom)
              : listed(kSplitExceptions, name, kSplitPawnlessFrom))
      flags |= TB_SPLIT;
  }
  return flags;
}

// Table sides whose last index values belong to no legal position: the side to move's pieces of
// different kinds on one square, or the side not to move in check from a distance (or, after a
// double step, with the crossed squares occupied). Their files end at the last legal position.
struct ShortSide {
  // Table name as written in kTableNames.
  const char* name;
  // Table side (0 or 1) whose length is fixed. The other side of the same table keeps its computed
  // length.
  int side;
  // Number of entries for that side. It replaces the recipe's range, so indexes at or above it are
  // rejected by tb_probe.
  uint64_t length;
};
// length_of checks this list first, matching name and side together.
constexpr ShortSide kShortSides[] = {
    {"krk", 0, 27030}, {"kqk", 0, 25629},
    {"kbnk", 0, 1550620}, {"krpk", 0, 4779530}, {"krrk", 0, 777300}, {"kqpk", 0, 4533490},
    {"kqrk", 0, 1500276}, {"kqqk", 0, 698739},
    {"krkp", 0, 5072736}, {"kqkp", 0, 4810080},
    // four against one
    {"kbnpk", 0, 274352939}, {"kbnnk", 0, 43406294}, {"kbbnk", 0, 44983618}, {"krppk", 0, 105758666},
    {"krnnk", 0, 43056198}, {"krbnk", 0, 90787358}, {"krbbk", 0, 46242089}, {"krrpk", 0, 137491197},
    {"krrrk", 0, 14644690}, {"kqppk", 0, 100347220}, {"kqnnk", 0, 40873646}, {"kqbnk", 0, 86166717},
    {"kqbbk", 0, 43879679}, {"kqrpk", 0, 265421907}, {"kqrnk", 0, 85470603}, {"kqrbk", 0, 88557959},
    {"kqrrk", 0, 43157690}, {"kqqpk", 0, 123688859}, {"kqqrk", 0, 40916820}, {"kqqqk", 0, 12479974},
    // three against two
    {"kppkp", 0, 84219361}, {"kppkr", 1, 119209296}, {"kppkq", 1, 113036880}, {"kbnkp", 0, 290989584},
    {"kbnkn", 0, 93037200}, {"kbnkb", 0, 93037200}, {"kbnkr", 0, 93037200}, {"kbnkq", 0, 93037200},
    {"krpkp", 0, 226121876}, {"krrkp", 0, 145901232}, {"kqpkp", 0, 214481388}, {"kqrkp", 0, 281568240},
    {"kqrkn", 0, 90038460}, {"kqrkb", 0, 90038460}, {"kqrkr", 0, 90038460}, {"kqrkq", 0, 90038460},
    {"kqqkp", 0, 131170128},
    // four against two, with pawns
    {"kpppkq", 1, 1733232160}, {"kpppkr", 1, 1827875872},
    {"kqrpkn", 0, 15660230819}, {"kqrpkb", 0, 15660230819}, {"kqrpkr", 0, 15660230819},
    {"kqrpkq", 0, 15660230819}, {"kbnpkn", 0, 16186823401}, {"kbnpkb", 0, 16186823401},
    {"kbnpkr", 0, 16186823401}, {"kbnpkq", 0, 16186823401}, {"kqqqkp", 0, 2343300048},
    {"krrrkp", 0, 2749283520}, {"kqqrkp", 0, 7680886080}, {"kqrrkp", 0, 8101097520},
    {"kqrbkp", 0, 16617170832}, {"kqrnkp", 0, 16038464256}, {"kqbbkp", 0, 8234170512},
    {"kqbnkp", 0, 16170070752}, {"kqnnkp", 0, 7670559696}, {"krbbkp", 0, 8677177872},
    {"krbnkp", 0, 17036639904}, {"krnnkp", 0, 8079921360}, {"kbbnkp", 0, 8441899104},
    {"kbnnkp", 0, 8146120416}, {"kqqpkp", 0, 5851888362}, {"krrpkp", 0, 6504899238},
    {"kqrpkp", 0, 12557225406}, {"kbnpkp", 0, 12979462304}, {"kqppkp", 0, 4677701571},
    {"krppkp", 0, 4929998839}, {"kbppkp", 0, 4969303175}, {"knppkp", 0, 4796630713},
    {"kpppkp", 0, 1196695343},
    // three against three, with pawns (the symmetric "kppkpp" shares side 0's length)
    {"kppkpp", 0, 1917741812}, {"kbnkpp", 0, 6838255224}, {"kbnknp", 0, 17168385456},
    {"kbnkbp", 0, 17168385456}, {"krpkbn", 1, 17168385456}, {"kqpkbn", 1, 17168385456},
    {"kqrknp", 0, 16612871664}, {"kqrkbp", 0, 16612871664}, {"kqrkrp", 0, 16612871664},
    {"kqrkqp", 0, 16612871664}, {"krpkpp", 0, 5231873656}, {"kqpkpp", 0, 4962533664},
    {"krrkpp", 0, 3428678952}, {"kqrkpp", 0, 6616853640}, {"kqqkpp", 0, 3082498008},
    {"krnkrp", 1, 16919868906}, {"krbkrp", 1, 16919868906}, {"kqnkrp", 1, 16919868906},
    {"kqbkrp", 1, 16919868906}, {"kqrkrp", 1, 16919868906}, {"kqnkqp", 1, 16048887306},
    {"kqbkqp", 1, 16048887306}, {"kqrkqp", 1, 16048887306}, {"krrkrp", 1, 8459934426},
    {"kqqkrp", 1, 8459934426}, {"kqqkqp", 1, 8024443626},
};

// Pawnless groups whose last block values put two pieces on one square (or, with three pieces
// and one plain piece, have no legal position): how many group values the tables use. Applies to
// six-man pawnless tables, side whose mover holds the group.
struct UsedGroupValues {
  // The side's piece letters exactly as they appear in a name, without the king. A group is
  // matched as a whole string, so "bn" and "nb" would be different keys.
  const char* group;
  // Count of leading group values in use. It multiplies the plain pieces' range in length_of.
  uint64_t used;
};
// Only entries whose group string occurs as one side of a six-man pawnless name can match
// anything.
constexpr UsedGroupValues kUsedGroupValues[] = {
    {"bnn", 43406294}, {"bbn", 44983618}, {"rnn", 43056198}, {"rbb", 46242089}, {"qnn", 40873646},
    {"qbb", 43879679}, {"qrr", 43177696}, {"qqr", 40936804}, {"rbn", 90787358}, {"qbn", 86166717},
    {"qrn", 85470603}, {"qrb", 88557959}, {"bn", 1550620},    {"qr", 1500641},
};

// Length of a table side, chosen in this order: a fixed entry in kShortSides, then the reduced
// group count for six-man pawnless groups, then the recipe's full range.
constexpr uint64_t length_of(std::string_view name, int side, const TbRecipe& recipe) {
  for (const ShortSide& s : kShortSides)
    if (name == s.name && side == s.side) return s.length;
  if (men_of(name) == 6 && name.find('p') == std::string_view::npos) {
    // Searching from position 1 skips the first king, so this finds the start of the second side's
    // letters.
    size_t second_king = name.find('k', 1);
    // For "krbknn", second_king is 3. Side 0 gets "rb" and side 1 gets "nn".
    std::string_view group = side == 0 ? name.substr(1, second_king - 1) : name.substr(second_king + 1);
    for (const UsedGroupValues& u : kUsedGroupValues)
      if (group == u.group) {
        int kinds[3] = {recipe.group_kinds[0], recipe.group_kinds[1], recipe.group_kinds[2]};
        // Pawnless recipes have no en-passant part, so range is the group total times the plain
        // ranges, and this division gives back the plain product exactly.
        uint64_t plain = recipe.range / tb_group_total_of(false, recipe.group_size, kinds);
        // The group is the most significant digit, so keeping only u.used group values removes a
        // tail of whole plain blocks.
        return u.used * plain;
      }
  }
  // With pawns on both sides, this range includes the en-passant values placed above normal_range.
  return recipe.range;
}

// Id 0 ("kk") keeps a default recipe with valid 0. Every other id gets both sides, with its
// symmetric flag taken from flags_of.
constexpr std::array<std::array<TbRecipe, TB_SIDES>, TB_DESCRIPTOR_COUNT> make_recipes() {
  std::array<std::array<TbRecipe, TB_SIDES>, TB_DESCRIPTOR_COUNT> recipes{};
  for (int id = 1; id < TB_DESCRIPTOR_COUNT; ++id) {
    bool symmetric = (flags_of(kTableNames[id]) & TB_SYMMETRIC) != 0;
    for (int side = 0; side < TB_SIDES; ++side) recipes[id][side] = tb_make_recipe(kTableNames[id], side, symmetric);
  }
  return recipes;
}
// A constexpr object, so its elements can serve as template arguments of tb_index.
constexpr auto kRecipes = make_recipes();

// Every table side has its index function, instantiated from its recipe.
constexpr int kLastIndexedId = TB_LAST_ID;

template <size_t... I>
constexpr std::array<std::array<TbIndexFn, TB_SIDES>, sizeof...(I)> make_index_fns(std::index_sequence<I...>) {
  return {{std::array<TbIndexFn, TB_SIDES>{&tb_index<kRecipes[I + 1][0]>, &tb_index<kRecipes[I + 1][1]>}...}};
}
// The sequence runs from 0 to kLastIndexedId-1, so it covers ids 1 to kLastIndexedId.
constexpr auto kIndexFns = make_index_fns(std::make_index_sequence<kLastIndexedId>());

// Each table property is computed in its own constant evaluation, which keeps every evaluation
// within the compiler's step limit.
constexpr std::array<uint32_t, TB_DESCRIPTOR_COUNT> make_flags() {
  std::array<uint32_t, TB_DESCRIPTOR_COUNT> flags{};
  // The placeholder "kk" is marked symmetric, so both of its sides map to file side 0.
  flags[0] = TB_SYMMETRIC;
  for (int id = 1; id < TB_DESCRIPTOR_COUNT; ++id) flags[id] = flags_of(kTableNames[id]);
  return flags;
}
constexpr auto kFlags = make_flags();

using LengthRange = std::array<std::array<uint64_t, TB_SIDES>, TB_DESCRIPTOR_COUNT>;
// Fills only ids from..to, inclusive. Other rows stay zero, and make_descriptors reads each id
// from the array that computed it.
constexpr LengthRange make_lengths(int from, int to) {
  LengthRange lengths{};
  for (int id = from; id <= to; ++id) {
    for (int side = 0; side < TB_SIDES; ++side) lengths[id][side] = length_of(kTableNames[id], side, kRecipes[id][side]);
    // A symmetric table stores one file side, so side 1 takes side 0's length.
    if (kFlags[id] & TB_SYMMETRIC) lengths[id][1] = lengths[id][0];
  }
  return lengths;
}
// The split points 145 and 265 must match the selection in make_descriptors; otherwise a
// descriptor would read a zero row.
constexpr LengthRange kLengths[] = {make_lengths(1, 145), make_lengths(146, 265), make_lengths(266, 440)};

constexpr std::array<TbDescriptor, TB_DESCRIPTOR_COUNT> make_descriptors() {
  std::array<TbDescriptor, TB_DESCRIPTOR_COUNT> d{};
  for (int id = 0; id < TB_DESCRIPTOR_COUNT; ++id) {
    const char* name = kTableNames[id];
    d[id].id = id;
    for (int i = 0; name[i] != '\0'; ++i) d[id].name[i] = name[i];
    d[id].flags = kFlags[id];
    // Id 0 gets neither lengths nor index functions.
    for (int side = 0; side < TB_SIDES && id > 0; ++side) {
      d[id].length[side] = kLengths[id <= 145 ? 0 : id <= 265 ? 1 : 2][id][side];
      // Ids above kLastIndexedId keep a null index_fn, and tb_probe then returns 0 for that side.
      if (id <= kLastIndexedId) d[id].index_fn[side] = kIndexFns[id - 1][side];
    }
  }
  return d;
}

}  // namespace

// constinit requires the whole array to be built at compile time while leaving it modifiable.
constinit std::array<TbDescriptor, TB_DESCRIPTOR_COUNT> tb_descriptors = make_descriptors();

// --- Material tree --------------------------------------------------------------------------------

namespace {

// One level for each entry of MaterialCounts: the p, n, b, r, q counts of the first side, then the
// second side's.
constexpr int kMaterialLevels = 10;
// The counts along any path from root to leaf can add up to at most this many.
constexpr int kMaterialBudget = 4;  // pieces besides the kings

// Root of the tree: element 0 holds the budget, and elements 1 to 5 lead to the subtrees for a
// first count of 0 to 4.
MaterialNode material_root[kMaterialBudget + 2];

}  // namespace

MaterialNode* material_tree = nullptr;
bool material_tree_built = false;

// Node layout: element 0 holds n, the largest count this level allows. Element 1+i serves count i:
// a child with n-i left while depth > 0, otherwise a leaf holding a table id. Leaves start at 0,
// which material_tree_find reports as no table.
MaterialNode* material_tree_alloc(int n, int depth) {
  auto* node = static_cast<MaterialNode*>(tb_alloc(sizeof(MaterialNode) * size_t(n + 2)));
  node[0].value = n;
  for (int i = 0; i <= n; ++i) {
    if (depth > 0)
      node[1 + i].child = material_tree_alloc(n - i, depth - 1);
    else
      node[1 + i].value = 0;
  }
  return node;
}

void material_tree_init() {
  if (material_tree_built) return;
  material_tree_built = true;
  material_tree = material_root;
  material_tree[0].value = kMaterialBudget;
  // The root's children get depth 8, so levels 1 to 9 are built below the root, and depth 0 is the
  // tenth level, whose slots are leaves.
  for (int c = 0; c <= kMaterialBudget; ++c) material_tree[1 + c].child = material_tree_alloc(kMaterialBudget - c, 8);
}

// The leaf slot of the counts, or null when a count exceeds what its level allows.
static MaterialNode* material_leaf(const MaterialCounts* counts) {
  if (material_tree == nullptr) return nullptr;
  MaterialNode* node = material_tree;
  for (int level = 0; level < kMaterialLevels; ++level) {
    int c = counts->count[level];
    // Each node's limit is the budget left after the counts above it. So counts
    // {2,0,0,0,0,1,0,0,0,1} pass, while a set totalling five fails at some level.
    if (c < 0 || c > node[0].value) return nullptr;
    // At the last level the slot itself is returned; its value is the table id.
    if (level == kMaterialLevels - 1) return &node[1 + c];
    node = node[1 + c].child;
  }
  return nullptr;
}

// Fails only when the counts exceed the tree's limits. A second insert for the same counts
// overwrites the earlier id.
bool material_tree_insert(int id, const MaterialCounts* counts) {
  MaterialNode* leaf = material_leaf(counts);
  if (leaf == nullptr) return false;
  leaf->value = id;
  return true;
}

int material_tree_find(const MaterialCounts* counts) {
  const MaterialNode* leaf = material_leaf(counts);
  // 0 means no table. A negative id means the table is stored with colours exchanged, which
  // tb_probe turns into invert.
  return leaf == nullptr ? 0 : int(leaf->value);
}

// Reads letters up to the next 'k' or the end. Any letter other than n, b, r or q counts as a
// pawn. Returns a pointer to the character where reading stopped, so "qpkn" gives q=1 and p=1 and
// stops at 'k'.
const char* count_side_pieces(int counts[5], const char* text) {
  for (int i = 0; i < 5; ++i) counts[i] = 0;
  for (; *text != '\0' && *text != 'k'; ++text) {
    switch (*text) {
      case 'n': ++counts[1]; break;
      case 'b': ++counts[2]; break;
      case 'r': ++counts[3]; break;
      case 'q': ++counts[4]; break;
      default: ++counts[0]; break;
    }
  }
  return text;
}

const char* split_table_name(MaterialCounts* counts, const char* name) {
  // name+1 skips the first king. Reading stops at the second king, or at the end when there is
  // none.
  const char* second_king = count_side_pieces(&counts->count[0], name + 1);
  // Without a second king, the second side is read from the terminator and so gets all zero
  // counts.
  if (*second_king == '\0') return count_side_pieces(&counts->count[5], second_king);
  return count_side_pieces(&counts->count[5], second_king + 1);
}

bool tb_register_material(const TbDescriptor* descriptor) {
  MaterialCounts counts;
  split_table_name(&counts, descriptor->name);
  if (!material_tree_insert(descriptor->id, &counts)) return false;
  // For a symmetric table the swapped counts equal the originals, so inserting -id would overwrite
  // the +id just stored.
  if (descriptor->flags & TB_SYMMETRIC) return true;
  MaterialCounts swapped;
  for (int i = 0; i < 5; ++i) {
    swapped.count[i] = counts.count[5 + i];
    swapped.count[5 + i] = counts.count[i];
  }
  // The colour-swapped material maps to -id, so tb_probe can find the table from either side's
  // point of view.
  return material_tree_insert(-descriptor->id, &swapped);
}
