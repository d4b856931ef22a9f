// FEN text to the game position and back, the validity test before a search, the "position"
// command and the move that plays one move on the game position between searches.
#pragma once
#include <cstddef>

#include "position/move.h"
#include "position/position.h"

inline constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Moves a position command may make: the rest of the key history is kept for the deepest search.
constexpr int MAX_GAME_MOVES = KEY_HISTORY_SIZE - 256;

// Syntax check; on failure "info string Invalid FEN string." and false.
bool check_fen(const char *text);
// The text into the game position (parse_fen) or a separate record whose key carries the side
// to move (parse_fen_record). A text that is no legal chess position is refused with the same
// message and changes nothing; the result says whether the text was taken.
bool parse_fen(const char *text);
bool parse_fen_record(Position *record, const char *text);
// The game position as a four-field FEN (at most 90 characters with the terminator).
void board_to_fen(char *out);
// The en-passant square when a pawn of `side` can capture there, else 0.
int fen_en_passant_square(const Position *p, int side, int square);
// Material a game can reach: one king, at most eight pawns and none on the first or last rank,
// no more pieces beyond the start set than pawns have gone.
bool possible_material(const Position *p);
// The pieces of `colour` that attack `square`, read from the board words alone.
uint64_t attackers_of(const Position *p, int square, int colour);
// The validity test of the game position that every search runs first.
bool validate_position();
// The longest position command: room for any real game (the longest possible game is under
// 12,000 plies, about 60,000 characters), so a long game arrives in one line.
constexpr int POSITION_COMMAND_CHARS = 131072;
// Carries out a "position" command on the game position; returns the number of moves made and
// fills the four HTML move rows. Stops at the first move that is not legal where it stands.
// A refused FEN changes nothing and gives -1. kept_length (when given) receives the length of
// the line's beginning that was carried out: the line without its unplayed moves.
int apply_position_command(const char *line, char rows[4][128], size_t *kept_length = nullptr);
// Moves made on the game position since its start position or FEN: those of the last position
// command and those "play" and auto-play added.
extern int game_ply_count;
// Plays m on the game position (0: the null move) when it is legal there; otherwise changes
// nothing and returns false. A pawn reaching the last rank without a piece becomes a queen.
// Only the board words, keys, rights, clocks, en-passant square and key history are kept up to
// date: the caller completes the derived state with refresh_position_state. A long game's key
// history keeps the keys since the last capture or pawn move, which is what repetition needs.
bool make_game_move(Move m);
// "play": plays the move text on the game position and appends it to the stored position
// command (of command_size characters), so that re-applying the command gives the same game.
// Text that is no move, a move make_game_move refuses, or a command that would overflow
// change nothing.
bool play_game_move(const char *text, char *command, size_t command_size);
