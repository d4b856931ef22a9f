// Second-phase generators: the quiet moves the first phase of the same node left in the ply
// record (quiet_targets, pawn_push_targets, movable_pieces), and the underpromotions.
#include <cstdlib>

#include "position/gen_common.h"
#include "position/gen_moves.h"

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

inline bool killer_matches(Move word, Move killer)
{
    return ((word ^ killer) & SAME_QUIET) == 0 && (!(killer & CHECK_BIT) || (word & CHECK_BIT));
}

inline Move with_key(Move word, Move key) { return (word & ~KEY_BITS) | (key << 32); }

// The killers (and countermoves) of a node, which lift the keys of the quiet words they match.
struct Bonuses {
    Move killer0, killer1;
    Move counter0, counter1;  // 0 without countermoves: no move word matches 0
    // A word that gets a bonus ends on the destination of a killer or countermove: one bit
    // test per word passes the few words that may match.
    uint64_t destinations;
};

template <int Us>
Bonuses bonuses_of(const PlyRecord* ply, bool countermoves)
{
    Bonuses b{ply->killers[0], ply->killers[1], 0, 0, 0};
    b.destinations = square_bit(b.killer0 & 63) | square_bit(b.killer1 & 63);
    if (countermoves) {
        const uint16_t* counters = countermove_table<Us>()[(ply - 1)->move & 0x1ff];
        b.counter0 = counters[0];
        b.counter1 = counters[1];
        b.destinations |= square_bit(counters[0] & 63) | square_bit(counters[1] & 63);
    }
    return b;
}

// The word with its bonus, where one applies; a bonus never lowers a key.
[[gnu::noinline]] Move with_bonus(Move w, const Bonuses& b)
{
    Move candidate;
    if (killer_matches(w, b.killer0))
        candidate = with_key(w, FIRST_KILLER_KEY);
    else if (killer_matches(w, b.killer1))
        candidate = with_key(w, SECOND_KILLER_KEY);
    else if (b.counter0 && ((w ^ b.counter0) & SAME_QUIET) == 0)
        candidate = with_key(w, FIRST_COUNTER_KEY);
    else if (b.counter1 && ((w ^ b.counter1) & SAME_QUIET) == 0)
        candidate = with_key(w, SECOND_COUNTER_KEY);
    else
        return w;
    return candidate > w ? candidate : w;
}

inline Move bonus_applied(Move w, const Bonuses& b)
{
    return ((b.destinations >> (w & 63)) & 1) ? with_bonus(w, b) : w;
}

// Where the quiet words go: the run's next free place, and the largest word of the run with
// its place, kept by conditional moves as the words are written. A reader that takes the
// largest word first often needs no other, and then the run is never sorted.
struct QuietSink {
    Move* out;
    Move best = 0;
    Move* best_at = nullptr;

    void keep(Move* at, Move w)
    {
        const bool larger = w > best;
        best_at = larger ? at : best_at;
        best = larger ? w : best;
    }
    void put(Move w)
    {
        keep(out, w);
        *out++ = w;
    }
    // The largest word to the front of the run, the word there to its place.
    void largest_first(Move* run) const
    {
        if (!best_at) return;
        *best_at = *run;
        *run = best;
    }
};

// The words already in the run before the new quiet words are appended.
inline void apply_bonuses(Move* run, const Move* end, const Bonuses& b, QuietSink& sink)
{
    for (Move* p = run; p != end; ++p) {
        *p = bonus_applied(*p, b);
        sink.keep(p, *p);
    }
}

// Appends the quiet moves of one kind of piece (OFFSET: its code minus the colour); knights,
// bishops and rooks only when the first phase left them movable.
template <int Us, int OFFSET, Move QUIET, int TYPE, typename Key>
void append_piece_quiets(QuietSink& sink, const PlyRecord* ply, Key key, const Bonuses& b)
{
    uint64_t from_set = pieces_of(OFFSET + Us);
    if constexpr (TYPE != QUEEN_TYPE && TYPE != KING_TYPE) from_set &= ply->movable_pieces;
    FOR_EACH_SQUARE(from, from_set) {
        FOR_EACH_SQUARE(to, ply->quiet_targets[from])
            sink.put(bonus_applied(key(to, TYPE) ^ base_of(from, to) ^ QUIET, b));
    }
}

// Appends every quiet move left by the first phase, keyed by `key(to, type)` and lifted by the
// bonuses, in the order pawn pushes, knights, queens, bishops, rooks, king.
template <int Us, typename Key>
Move* append_all_quiets(QuietSink& sink, const PlyRecord* ply, Key key, const Bonuses& b)
{
    FOR_EACH_SQUARE(to, ply->pawn_push_targets) {
        const Move word = base_of(push_origin<Us>(to), to) ^ PAWN_QUIET;
        sink.put(bonus_applied(key(to, PAWN_TYPE) ^ word, b));
    }
    append_piece_quiets<Us, 4, KNIGHT_QUIET, KNIGHT_TYPE>(sink, ply, key, b);
    append_piece_quiets<Us, 10, QUEEN_QUIET, QUEEN_TYPE>(sink, ply, key, b);
    append_piece_quiets<Us, 6, BISHOP_QUIET, BISHOP_TYPE>(sink, ply, key, b);
    append_piece_quiets<Us, 8, ROOK_QUIET, ROOK_TYPE>(sink, ply, key, b);
    append_piece_quiets<Us, 12, KING_QUIET, KING_TYPE>(sink, ply, key, b);
    *sink.out = 0;
    return sink.out;
}

Move* run_end(Move* run)
{
    while (*run) ++run;
    return run;
}

// SORTED: the whole run in order; otherwise only its largest word first, the rest for
// quiet_in_order to sort when a reader goes on past the first word.
template <bool SORTED>
void finish_run(Move* run, Move* end, const QuietSink& sink)
{
    if constexpr (SORTED) sort_moves_descending(run, end);
    else sink.largest_first(run);
}

template <int Us, bool SORTED>
void gen_quiets(Move* run, PlyRecord* ply, int history_half)
{
    const uint16_t* history = history_table<Us>()[history_half & 1];
    const Bonuses b = bonuses_of<Us>(ply, true);
    Move* start = run_end(run);
    QuietSink sink{start};
    apply_bonuses(run, start, b, sink);
    Move* end = append_all_quiets<Us>(sink, ply, [history](int to, int type) {
        const Move counter = history[to + 64 * type];
        return (type == KING_TYPE ? counter + KING_HISTORY_BONUS : counter) << 32;
    }, b);
    finish_run<SORTED>(run, end, sink);
}

template <int Us, bool SORTED>
void gen_quiets_random(Move* run, PlyRecord* ply)
{
    const Bonuses b = bonuses_of<Us>(ply, false);
    Move* start = run_end(run);
    QuietSink sink{start};
    for (Move* p = run; p != start; ++p) {
        *p = bonus_applied((*p & ~RANDOM_BITS) | random_key(), b);
        sink.keep(p, *p);
    }
    Move* end = append_all_quiets<Us>(sink, ply, [](int, int) { return random_key(); }, b);
    finish_run<SORTED>(run, end, sink);
}

// Gain-table entry of a quiet move: the word without key and check bit, masked to its row.
template <int Us>
int gain_of(Move word)
{
    return gain_table_of<Us>()[word & 0xfcff];
}

template <int Us>
Move* add_if_gaining(Move* out, Move word, int min_gain, bool keyed)
{
    const int gain = gain_of<Us>(word);
    if (gain < min_gain) return out;
    *out++ = (keyed && gain > 0) ? word | (static_cast<Move>(gain) << 40) : word;
    return out;
}

template <int Us>
Move* add_piece_quiets_by_gain(Move* out, uint64_t pieces, const PlyRecord* ply, uint64_t allowed_extra,
                               const uint64_t* per_square_allowed, Move quiet, int min_gain, bool keyed)
{
    FOR_EACH_SQUARE(from, pieces) {
        uint64_t targets = ply->quiet_targets[from] & allowed_extra;
        if (per_square_allowed) targets &= per_square_allowed[from];
        FOR_EACH_SQUARE(to, targets) out = add_if_gaining<Us>(out, base_of(from, to) ^ quiet, min_gain, keyed);
    }
    return out;
}

// Single pushes of movable pawns standing on `origins`.
template <int Us>
Move* add_single_pushes_by_gain(Move* out, const PlyRecord* ply, uint64_t origins, int min_gain, bool keyed)
{
    using S = GenSide<Us>;
    const uint64_t pawns = pieces_of(S::PAWN) & ply->movable_pieces & origins;
    FOR_EACH_SQUARE(to, S::up(pawns) & ply->pawn_push_targets)
        out = add_if_gaining<Us>(out, base_of(to - S::UP, to) ^ PAWN_QUIET, min_gain, keyed);
    return out;
}

template <int Us>
void gen_quiets_by_gain(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks)
{
    using S = GenSide<Us>;
    const uint64_t movable = ply->movable_pieces;
    Move* out = list;
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::KNIGHT) & movable, ply, ~0ull, knight_targets_by_gain_of<Us>(),
                                       KNIGHT_QUIET, min_gain, true);
    out = add_single_pushes_by_gain<Us>(out, ply, S::RANKS_2_TO_6, min_gain, true);
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::KING), ply, ~0ull, nullptr, KING_QUIET, min_gain, true);
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::BISHOP) & movable, ply, ~0ull, nullptr, BISHOP_QUIET,
                                       min_gain, true);
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::QUEEN), ply, ~enemy_attacks, nullptr, QUEEN_QUIET | SAFE_BIT,
                                       min_gain, true);
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::ROOK) & movable, ply, ~0ull, nullptr, ROOK_QUIET, min_gain,
                                       true);
    *out = 0;
    sort_moves_descending(list, out);
}

template <int Us>
void gen_quiets_gain_filtered(Move* list, PlyRecord* ply, int min_gain)
{
    using S = GenSide<Us>;
    Move* out = list;
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::KNIGHT) & ply->movable_pieces & knight_origins_filtered_of<Us>(),
                                       ply, ~0ull, knight_targets_filtered_of<Us>(), KNIGHT_QUIET, min_gain, false);
    out = add_single_pushes_by_gain<Us>(out, ply, pawn_origins_filtered_of<Us>(), min_gain, false);
    out = add_piece_quiets_by_gain<Us>(out, pieces_of(S::KING), ply, ~0ull, king_targets_filtered_of<Us>(), KING_QUIET,
                                       min_gain, false);
    *out = 0;
}

// Knight promotions that do not give check (the first phase lists the checking ones) and rook
// promotions. A pawn pinned on a diagonal still captures its pinner, which is the only
// capture of the far diagonal rays of the own king a pinned pawn can reach.
template <int Us>
void gen_underpromotions(Move* list, PlyRecord* ply)
{
    using S = GenSide<Us>;
    const uint64_t enemy = pieces_of(S::THEM), occ = position.occupied;
    const uint64_t king = square_bit(position.king_square[S::THEM]);
    const uint64_t pinned_reach = bishop_far_rays[position.king_square[Us]];
    Move* out = list;
    FOR_EACH_SQUARE(from, pieces_of(S::PAWN) & S::RANK_7) {
        const bool movable = ply->movable_pieces & square_bit(from);
        const int push = from + S::UP;
        if (movable && !(occ & square_bit(push))) {
            if (!(knight_attacks[push] & king)) *out++ = base_of(from, push) ^ KNIGHT_PUSH_UNDERPROMOTION;
            *out++ = base_of(from, push) ^ ROOK_PUSH_UNDERPROMOTION;
        }
        const uint64_t reach = movable ? enemy : enemy & pinned_reach;
        const uint64_t pawn = square_bit(from);
        const uint64_t captures[] = {S::up_left(pawn) & reach, S::up_right(pawn) & reach};
        for (const uint64_t capture : captures) {
            if (!capture) continue;
            const int to = lowest_square(capture);
            const Move word = (word_on(to) & UNDERPROMOTION_CAPTURE_MASK) ^ base_of(from, to);
            if (!(knight_attacks[to] & king)) *out++ = word ^ KNIGHT_CAPTURE_UNDERPROMOTION;
            *out++ = word ^ ROOK_CAPTURE_UNDERPROMOTION;
        }
    }
    *out = 0;
}

}  // namespace

void gen_quiets_w(Move* run, PlyRecord* ply, int history_half) { gen_quiets<WHITE, true>(run, ply, history_half); }
void gen_quiets_b(Move* run, PlyRecord* ply, int history_half) { gen_quiets<BLACK, true>(run, ply, history_half); }
void gen_quiets_random_w(Move* run, PlyRecord* ply) { gen_quiets_random<WHITE, true>(run, ply); }
void gen_quiets_random_b(Move* run, PlyRecord* ply) { gen_quiets_random<BLACK, true>(run, ply); }
void gen_quiets_unordered_w(Move* run, PlyRecord* ply, int history_half)
{
    gen_quiets<WHITE, false>(run, ply, history_half);
}
void gen_quiets_unordered_b(Move* run, PlyRecord* ply, int history_half)
{
    gen_quiets<BLACK, false>(run, ply, history_half);
}
void gen_quiets_random_unordered_w(Move* run, PlyRecord* ply) { gen_quiets_random<WHITE, false>(run, ply); }
void gen_quiets_random_unordered_b(Move* run, PlyRecord* ply) { gen_quiets_random<BLACK, false>(run, ply); }
void gen_quiets_by_gain_w(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks)
{
    gen_quiets_by_gain<WHITE>(list, ply, min_gain, enemy_attacks);
}
void gen_quiets_by_gain_b(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks)
{
    gen_quiets_by_gain<BLACK>(list, ply, min_gain, enemy_attacks);
}
void gen_quiets_gain_filtered_w(Move* list, PlyRecord* ply, int min_gain)
{
    gen_quiets_gain_filtered<WHITE>(list, ply, min_gain);
}
void gen_quiets_gain_filtered_b(Move* list, PlyRecord* ply, int min_gain)
{
    gen_quiets_gain_filtered<BLACK>(list, ply, min_gain);
}
void gen_underpromotions_w(Move* list, PlyRecord* ply) { gen_underpromotions<WHITE>(list, ply); }
void gen_underpromotions_b(Move* list, PlyRecord* ply) { gen_underpromotions<BLACK>(list, ply); }
