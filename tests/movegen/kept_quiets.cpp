// Kept copy of the quiet-move generators as they were before their latest speed work: the oracle
// the present ones are compared with word for word. Only the names of the entry points differ, and
// the generators that work left alone are left out. Do not change it along with the generators.
#include <cstdlib>

#include "position/gen_common.h"
#include "kept_generators.h"

namespace {

constexpr Move PAWN_QUIET = QUIET_PAWN, KNIGHT_QUIET = QUIET_KNIGHT, BISHOP_QUIET = QUIET_BISHOP,
               ROOK_QUIET = QUIET_ROOK, QUEEN_QUIET = QUIET_QUEEN, KING_QUIET = QUIET_KING;
constexpr Move SAFE_BIT = 0x10000;  // the gain-ordered queen moves avoid attacked squares
constexpr int KNIGHT_TYPE = 1, BISHOP_TYPE = 2, PAWN_TYPE = 3, KING_TYPE = 4, QUEEN_TYPE = 5, ROOK_TYPE = 6;
constexpr Move KING_HISTORY_BONUS = 2048;
constexpr Move KEY_BITS = 0x1ffff00000000ull;     // bits 32-48
constexpr Move RANDOM_BITS = 0xffff00000000ull;   // bits 32-47
constexpr Move SAME_QUIET = 0xfdff;               // bits 0-15 without the check bit
constexpr Move CHECK_BIT = 0x200;
constexpr Move FIRST_KILLER_KEY = 0x1c000, SECOND_KILLER_KEY = 0x1a000, FIRST_COUNTER_KEY = 0x0f800,
               SECOND_COUNTER_KEY = 0x0c000;

constexpr Move KNIGHT_PUSH_UNDERPROMOTION = 0x48400040200c0ull, ROOK_PUSH_UNDERPROMOTION = 0x45800040200c0ull;
constexpr Move UNDERPROMOTION_CAPTURE_MASK = 0x2b7a000000000000ull;
constexpr Move KNIGHT_CAPTURE_UNDERPROMOTION = 0x48400040100c0ull,
               ROOK_CAPTURE_UNDERPROMOTION = 0x45800040100c0ull;

inline Move base_of(int from, int to) { return static_cast<Move>(to + 1024 * from); }
inline Move random_key() { return static_cast<Move>(std::rand() & 0x7fff) << 32; }

template <int Us>
int push_origin(int to)
{
    using S = GenSide<Us>;
    return (pieces_of(S::PAWN) & square_bit(to - S::UP)) ? to - S::UP : to - 2 * S::UP;
}

// Appends the quiet moves of one kind of piece (OFFSET: its code minus the colour); knights,
// bishops and rooks only when the first phase left them movable.
template <int Us, int OFFSET, Move QUIET, int TYPE, typename Key>
Move* append_piece_quiets(Move* out, const PlyRecord* ply, Key key)
{
    uint64_t from_set = pieces_of(OFFSET + Us);
    if constexpr (TYPE != QUEEN_TYPE && TYPE != KING_TYPE) from_set &= ply->movable_pieces;
    FOR_EACH_SQUARE(from, from_set) {
        FOR_EACH_SQUARE(to, ply->quiet_targets[from])
            *out++ = key(to, TYPE) ^ base_of(from, to) ^ QUIET;
    }
    return out;
}

// Appends every quiet move left by the first phase, keyed by `key(to, type)`, in the order
// pawn pushes, knights, queens, bishops, rooks, king.
template <int Us, typename Key>
Move* append_all_quiets(Move* out, const PlyRecord* ply, Key key)
{
    FOR_EACH_SQUARE(to, ply->pawn_push_targets) {
        const Move word = base_of(push_origin<Us>(to), to) ^ PAWN_QUIET;
        *out++ = key(to, PAWN_TYPE) ^ word;
    }
    out = append_piece_quiets<Us, 4, KNIGHT_QUIET, KNIGHT_TYPE>(out, ply, key);
    out = append_piece_quiets<Us, 10, QUEEN_QUIET, QUEEN_TYPE>(out, ply, key);
    out = append_piece_quiets<Us, 6, BISHOP_QUIET, BISHOP_TYPE>(out, ply, key);
    out = append_piece_quiets<Us, 8, ROOK_QUIET, ROOK_TYPE>(out, ply, key);
    out = append_piece_quiets<Us, 12, KING_QUIET, KING_TYPE>(out, ply, key);
    *out = 0;
    return out;
}

inline bool killer_matches(Move word, Move killer)
{
    return ((word ^ killer) & SAME_QUIET) == 0 && (!(killer & CHECK_BIT) || (word & CHECK_BIT));
}

inline Move with_key(Move word, Move key) { return (word & ~KEY_BITS) | (key << 32); }

// Killers (and countermoves) lift matching words of the whole run; a bonus never lowers a key.
template <int Us>
void apply_bonuses(Move* run, const PlyRecord* ply, bool countermoves)
{
    const Move killer0 = ply->killers[0], killer1 = ply->killers[1];
    const uint16_t* counters = countermove_table<Us>()[(ply - 1)->move & 0x1ff];
    // A word that gets a bonus ends on the destination of a killer or countermove: one bit
    // test per word passes the few words that may match.
    uint64_t destinations = square_bit(killer0 & 63) | square_bit(killer1 & 63);
    if (countermoves) destinations |= square_bit(counters[0] & 63) | square_bit(counters[1] & 63);
    for (Move* p = run; *p; ++p) {
        const Move w = *p;
        if (!((destinations >> (w & 63)) & 1)) continue;
        Move candidate;
        if (killer_matches(w, killer0))
            candidate = with_key(w, FIRST_KILLER_KEY);
        else if (killer_matches(w, killer1))
            candidate = with_key(w, SECOND_KILLER_KEY);
        else if (countermoves && ((w ^ counters[0]) & SAME_QUIET) == 0)
            candidate = with_key(w, FIRST_COUNTER_KEY);
        else if (countermoves && ((w ^ counters[1]) & SAME_QUIET) == 0)
            candidate = with_key(w, SECOND_COUNTER_KEY);
        else
            continue;
        if (candidate > w) *p = candidate;
    }
}

Move* run_end(Move* run)
{
    while (*run) ++run;
    return run;
}

template <int Us>
void gen_quiets(Move* run, PlyRecord* ply, int history_half)
{
    const uint16_t* history = history_table<Us>()[history_half & 1];
    Move* end = append_all_quiets<Us>(run_end(run), ply, [history](int to, int type) {
        const Move counter = history[to + 64 * type];
        return (type == KING_TYPE ? counter + KING_HISTORY_BONUS : counter) << 32;
    });
    apply_bonuses<Us>(run, ply, true);
    sort_moves_descending(run, end);
}

template <int Us>
void gen_quiets_random(Move* run, PlyRecord* ply)
{
    Move* start = run_end(run);
    for (Move* p = run; p != start; ++p) *p = (*p & ~RANDOM_BITS) | random_key();
    Move* end = append_all_quiets<Us>(start, ply, [](int, int) { return random_key(); });
    apply_bonuses<Us>(run, ply, false);
    sort_moves_descending(run, end);
}

}  // namespace

void kept_quiets_w(Move* run, PlyRecord* ply, int history_half) { gen_quiets<WHITE>(run, ply, history_half); }
void kept_quiets_b(Move* run, PlyRecord* ply, int history_half) { gen_quiets<BLACK>(run, ply, history_half); }
void kept_quiets_random_w(Move* run, PlyRecord* ply) { gen_quiets_random<WHITE>(run, ply); }
void kept_quiets_random_b(Move* run, PlyRecord* ply) { gen_quiets_random<BLACK>(run, ply); }
