// make_move / unmake_move and the placement primitives they are built from.
// Defined inline (this header is included by board/position.h) so that the
// generator's legality tests, perft and the search compile them into their
// move loops: the undo record then stays in the caller's frame and the call
// overhead goes away. The rare kinds of move (promotion, en passant,
// castling), the en-passant legality test and the body of a plain capture
// stay out of line in position.cpp.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/zobrist.h"
#include "eval/evalbase.h"
#include "movegen/attack.h"

namespace Placement {

// Advances a move counter by 0 or 1. A FEN may start the counters anywhere in
// the 32-bit range, so they stop at the maximum instead of overflowing.
constexpr int clock_step(int value, int by) { return value + (by & int(value != INT_MAX)); }

// One bit per piece index: a shift and a test instead of two comparisons.
constexpr bool is_pawn(int piece) {
  return ((1u << piece) & ((1u << W_PAWN) | (1u << B_PAWN))) != 0;
}
constexpr bool is_king(int piece) {
  return ((1u << piece) & ((1u << W_KING) | (1u << B_KING))) != 0;
}
// The phase weight of a piece, without the division of piece_type.
inline int phase_of(int piece) { return EvalBase::PHASE_VALUE[piece - 6 * piece_color(piece)]; }

// The primitives below update bitboards, mailbox, colour occupancy, count
// and king square of the position directly and, with Tracked, also the pawn
// and non-pawn keys and the evaluation sums. They return the piece's share of
// the full key: make_move gathers it in a register and stores the key once.
// `occupied` is left to the caller. Unmake passes Tracked = false because it
// copies the keys and sums back from the undo record.
//
// The key tables are read directly rather than through the Zobrist accessors:
// every Position has run clear(), which filled them, so the accessors' fill
// test would only cost time here.

// Adds a packed middlegame and endgame change to the two sums.
inline void add_values(Position& p, std::int64_t packed) {
  p.mg_sum += EvalBase::packed_mg(packed);
  p.eg_sum += EvalBase::packed_eg(packed);
}

// A piece's key terms go into the full key and into exactly one of the pawn
// and non-pawn keys. Pawns have neither square values nor a phase weight
// (evalbase.cpp checks it), so the evaluation sums change, by what `values`
// adds, only on the non-pawn side of that split.
template <bool Tracked, class Values>
inline std::uint64_t toggle_keys(Position& p, int piece, std::uint64_t terms, Values values) {
  if constexpr (Tracked) {
    if (is_pawn(piece)) {
      p.pawn_key ^= terms;
    } else {
      p.non_pawn_key ^= terms;
      values();
    }
  }
  return terms;
}

template <bool Tracked>
inline std::uint64_t put_piece(Position& p, int piece, int square) {
  const Bitboard bit = square_bb(square);
  p.piece_bb[piece] |= bit;
  p.color_bb[piece_color(piece)] |= bit;
  p.board[square] = piece;
  ++p.piece_count[piece];
  if (is_king(piece)) p.king_square[piece_color(piece)] = square;
  return toggle_keys<Tracked>(p, piece, Zobrist::piece_square[piece][square], [&] {
    add_values(p, EvalBase::piece_mg_eg(piece, square));
    p.phase_sum += phase_of(piece);
  });
}

template <bool Tracked>
inline std::uint64_t take_piece(Position& p, int piece, int square) {
  const Bitboard bit = square_bb(square);
  p.piece_bb[piece] ^= bit;
  p.color_bb[piece_color(piece)] ^= bit;
  p.board[square] = NO_PIECE;
  --p.piece_count[piece];
  // Only a hand-placed board lets a king be taken.
  if (is_king(piece)) [[unlikely]]
    p.king_square[piece_color(piece)] = NO_SQUARE;
  return toggle_keys<Tracked>(p, piece, Zobrist::piece_square[piece][square], [&] {
    add_values(p, -EvalBase::piece_mg_eg(piece, square));
    p.phase_sum -= phase_of(piece);
  });
}

// A piece changing squares: count and phase stay as they are.
template <bool Tracked>
inline std::uint64_t shift_piece(Position& p, int piece, int from, int to) {
  const Bitboard bits = square_bb(from) | square_bb(to);
  p.piece_bb[piece] ^= bits;
  p.color_bb[piece_color(piece)] ^= bits;
  p.board[from] = NO_PIECE;
  p.board[to] = piece;
  if (is_king(piece)) p.king_square[piece_color(piece)] = to;
  return toggle_keys<Tracked>(
      p, piece, Zobrist::piece_square[piece][from] ^ Zobrist::piece_square[piece][to], [&] {
        add_values(p, EvalBase::piece_mg_eg(piece, to) - EvalBase::piece_mg_eg(piece, from));
      });
}

// Moves that touch more than one square pair or change a piece's kind.
constexpr unsigned SPECIAL_MOVE_BITS =
    MOVE_PROMOTION_MASK | MOVE_FLAG_EN_PASSANT | MOVE_FLAG_CASTLING;

// Everything a move changes after its pieces have moved: castling rights,
// en-passant square, the full key (`key` holds the pieces' share and the
// side term on entry), clocks, side to move and the key history.
inline void finish_move(Position& p, int from, int to, int piece, int captured, int capture_square,
                        std::uint64_t key);

// A promotion, en-passant capture or castling move, made from the undo
// record's first fields onwards (position.cpp).
void make_special_move(Position& p, unsigned move, Position::Undo& undo);
// Undoes the board changes of a promotion or castling move, with `occupied`
// (position.cpp).
void unmake_special_move(Position& p, const Position::Undo& undo);
// Records `square`, the square a double push of the side `us` has just
// crossed, as the en-passant square when a legal capture on it exists and
// returns its key term, else 0 (position.cpp).
std::uint64_t record_en_passant_square(Position& p, Color us, int square);

// After a double push of the side `us` from `from` to `to`: the en-passant
// square's key term when it was recorded, else 0.
inline std::uint64_t record_en_passant(Position& p, Color us, int from, int to) {
  const int square = (from + to) / 2;
  // Most double pushes land beside no enemy pawn; that test is two table
  // reads, so it is made here and the full legality test only after it.
  if (!(p.piece_bb[make_piece(~us, PAWN)] & Attack::pawn_attacks(us, square))) [[likely]]
    return 0;
  return record_en_passant_square(p, us, square);
}

// The keys and game state a move overwrites, saved into the undo record and
// copied back by both unmakes. The fields key to side stand in the same order
// in Position and Undo (position.cpp checks it), so the copies are block
// moves. They are made in pieces of 32, 16, 8 and 4 bytes that do not
// overlap: a plain memcpy of the 60 bytes compiles to two overlapping 32-byte
// moves, and the next make_move's load of the first piece then needs bytes
// of both stores, which the processor does not forward (perft ran 13%
// slower that way).
constexpr std::size_t STATE_BYTES =
    offsetof(Position, side) + sizeof(Color) - offsetof(Position, key);

template <std::size_t At = 0>
inline void copy_state(char* to, const char* from) {
  constexpr std::size_t PIECE = std::bit_floor(STATE_BYTES - At < 32 ? STATE_BYTES - At : 32);
  std::memcpy(to + At, from + At, PIECE);
  if constexpr (At + PIECE < STATE_BYTES) copy_state<At + PIECE>(to, from);
}

inline void save_state(Position::Undo& undo, const Position& p) {
  copy_state(reinterpret_cast<char*>(&undo.key), reinterpret_cast<const char*>(&p.key));
}

inline void restore_state(Position& p, const Position::Undo& undo) {
  copy_state(reinterpret_cast<char*>(&p.key), reinterpret_cast<const char*>(&undo.key));
}

inline void finish_move(Position& p, int from, int to, int piece, int captured, int capture_square,
                        std::uint64_t key) {
  // Rights are lost only through a move from a king's or castling rook's
  // start square or a capture on one; a position without rights skips the
  // table reads. While a right is held its king and rook stand on those
  // squares, so the squares alone tell. The test for a capture is written
  // out so that the quiet path, where `captured` is a constant, drops the
  // second read.
  if (const unsigned old_rights = p.castling_rights; old_rights) {
    const unsigned lost_by_capture =
        captured == NO_PIECE ? 0 : p.castling.rights_lost[capture_square];
    const unsigned new_rights =
        old_rights & ~unsigned(p.castling.rights_lost[from] | lost_by_capture);
    if (new_rights != old_rights) [[unlikely]] {
      p.castling_rights = new_rights;
      key ^= Zobrist::castling[old_rights] ^ Zobrist::castling[new_rights];
    }
  }

  if (const int old_ep = p.ep_square; old_ep != NO_SQUARE) {
    key ^= Zobrist::ep_file[file_of(old_ep)];
    p.ep_square = NO_SQUARE;
  }
  const Color us = p.side;
  // A pawn move two squares along its file: the squares differ in bit 4 alone.
  if (is_pawn(piece) && (from ^ to) == 16) key ^= record_en_passant(p, us, from, to);

  p.key = key;
  p.fullmove_number = clock_step(p.fullmove_number, us);
  p.side = ~us;
  ++p.plies_since_null;
  p.key_history.push_back(key);
}

// A move that is neither a promotion, nor en passant, nor castling, with or
// without a piece on the destination: one straight path for each. The quiet
// path is compiled into make_move's callers; the capture path is called
// (make_capture_move), which keeps the callers' move loops small enough for
// their values to stay in registers.
template <bool Capture>
[[gnu::always_inline]] inline void make_plain_move(Position& p, unsigned move, int from, int to,
                                                   int piece, int captured) {
  std::uint64_t terms = 0;
  if constexpr (Capture) {
    terms = take_piece<true>(p, captured, to);
    p.occupied ^= square_bb(from);
  } else {
    p.occupied ^= square_bb(from) | square_bb(to);
  }
  terms ^= shift_piece<true>(p, piece, from, to);
  const bool resets = is_pawn(piece) || (move & MOVE_FLAG_CAPTURE);
  p.halfmove_clock = resets ? 0 : clock_step(p.halfmove_clock, 1);
  // The old key is read only now, so that it need not be held across the
  // piece updates.
  finish_move(p, from, to, piece, captured, to, p.key ^ Zobrist::side_to_move ^ terms);
}

// make_plain_move<true>, out of line (position.cpp).
void make_capture_move(Position& p, unsigned move, int from, int to, int piece, int captured);

}  // namespace Placement

[[gnu::always_inline]] inline Position::Undo Position::make_move(unsigned move) {
  using namespace Placement;
  const int from = move_from(move), to = move_to(move), piece = move_piece(move);

  Undo undo;
  undo.move = move;
  undo.from = from;
  undo.to = to;
  undo.piece = piece;
  undo.promotion = -1;  // set by the special path, the only one with a promotion
  undo.captured = NO_PIECE;
  undo.capture_square = to;
  save_state(undo, *this);
  undo.is_null = false;

  if (move & SPECIAL_MOVE_BITS) [[unlikely]] {
    if (move_is_promotion(move)) undo.promotion = move_promotion(move);
    make_special_move(*this, move, undo);
  } else if (const int captured = board[to]; captured == NO_PIECE) {
    make_plain_move<false>(*this, move, from, to, piece, NO_PIECE);
  } else {
    undo.captured = captured;
    make_capture_move(*this, move, from, to, piece, captured);
  }
  return undo;
}

inline void Position::unmake_move(const Undo& undo) {
  using namespace Placement;
  // The keys come back with the saved state, so only the pieces move here.
  // Promotions and castling carry their kind in the move; en passant is a
  // shift plus a capture off the destination, which the plain path handles.
  if (!(undo.move & (MOVE_FLAG_CASTLING | MOVE_PROMOTION_MASK))) [[likely]] {
    const int from = undo.from, to = undo.to;
    shift_piece<false>(*this, undo.piece, to, from);
    if (const int captured = undo.captured; captured != NO_PIECE) {
      const int capture_square = undo.capture_square;
      put_piece<false>(*this, captured, capture_square);
      occupied ^= square_bb(from) ^ square_bb(to) ^ square_bb(capture_square);
    } else {
      occupied ^= square_bb(from) | square_bb(to);
    }
  } else {
    unmake_special_move(*this, undo);
  }
  restore_state(*this, undo);
  // The move's own entry; only misuse of the history can have removed it.
  if (!key_history.empty()) [[likely]]
    key_history.pop_back();
}
