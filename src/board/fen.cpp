// FEN parsing with validation, FEN writing and the text board display.
#include "board/fen.h"

#include <cstring>
#include <sstream>

#include "board/zobrist.h"
#include "movegen/attack.h"

namespace {

constexpr const char* PREFIX = "FEN parse error: ";
// The castling letters in the order of their right bits 1, 2, 4 and 8.
constexpr char CASTLING_LETTERS[] = "KQkq";

bool fail(std::string& error, const std::string& message) {
  error = PREFIX + message;
  return false;
}

// Fills the board from the first FEN field; false with a message on the first
// malformed character. Pieces go through set_piece_at_square so that every
// derived field stays consistent.
bool parse_board(Position& position, const std::string& field, std::string& error) {
  int rank = 7, file = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '/') {
      if (file != 8) return fail(error, "bad file count");
      if (--rank < 0) return fail(error, "too many ranks");
      if (i + 1 == field.size()) return fail(error, "board not fully filled");
      if (field[i + 1] == '/') return fail(error, "bad file count");
      file = 0;
    } else if (c >= '0' && c <= '9') {
      if (c == '0' || c == '9') return fail(error, "invalid empty-square count");
      file += c - '0';
      if (file > 8) return fail(error, "file overflow");
    } else {
      const int piece = Position::piece_index_from_char(c);
      if (piece == NO_PIECE) return fail(error, std::string("invalid piece char: ") + c);
      if (file == 8) return fail(error, "file overflow (when placing piece)");
      position.set_piece_at_square(piece, make_square(file, rank));
      ++file;
    }
  }
  if (rank != 0 || file != 8) return fail(error, "board not fully filled");
  return true;
}

// The letters a Chess960 castling field may hold besides "KQkq": the files
// of the castling rooks (Shredder-FEN, and X-FEN for an inner rook).
bool is_castling_file(char c) { return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h'); }

// The castling field's letters. The standard letters become their rights at
// once; in Chess960 the rights are known only once the board is checked
// (resolve_chess960_castling), so here the letters are only read.
bool parse_castling(Position& position, const std::string& field, bool chess960,
                    std::string& error) {
  position.castling_rights = 0;
  if (field == "-") return true;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    const char* letter = c == '\0' ? nullptr : std::strchr(CASTLING_LETTERS, c);
    if (chess960) {
      if (!letter && !is_castling_file(c))
        return fail(error, std::string("invalid castling char: ") + c);
      if (field.find(c) != i) return fail(error, "duplicate castling right");
      continue;
    }
    if (!letter) return fail(error, std::string("invalid castling char: ") + c);
    const unsigned right = 1u << (letter - CASTLING_LETTERS);
    if (position.castling_rights & right) return fail(error, "duplicate castling right");
    position.castling_rights |= right;
  }
  return true;
}

bool parse_en_passant(Position& position, const std::string& field, std::string& error) {
  position.ep_square = NO_SQUARE;
  if (field == "-") return true;
  if (field.size() != 2) return fail(error, "invalid en-passant");
  const char file = field[0], rank = field[1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8')
    return fail(error, "invalid ep coordinates");
  position.ep_square = make_square(file - 'a', rank - '1');
  return true;
}

// Each standard castling right needs its king and rook on their home squares.
struct StandardRight {
  unsigned right;
  int king_piece, king_square, rook_piece, rook_square;
  const char* error;
};
constexpr StandardRight STANDARD_RIGHTS[] = {
    {CASTLE_WHITE_KINGSIDE, W_KING, SQ_E1, W_ROOK, SQ_H1,
     "white kingside castling right without king and rook"},
    {CASTLE_WHITE_QUEENSIDE, W_KING, SQ_E1, W_ROOK, SQ_A1,
     "white queenside castling right without king and rook"},
    {CASTLE_BLACK_KINGSIDE, B_KING, SQ_E8, B_ROOK, SQ_H8,
     "black kingside castling right without king and rook"},
    {CASTLE_BLACK_QUEENSIDE, B_KING, SQ_E8, B_ROOK, SQ_A8,
     "black queenside castling right without king and rook"},
};

bool check_standard_castling(const Position& position, std::string& error) {
  for (const StandardRight& r : STANDARD_RIGHTS)
    if ((position.castling_rights & r.right) && (position.board[r.king_square] != r.king_piece ||
                                                 position.board[r.rook_square] != r.rook_piece))
      return fail(error, r.error);
  return true;
}

// The outermost rook of `color` on its first rank on one side of its king, or
// NO_SQUARE (also when the king is not on that rank).
int outermost_rook(const Position& position, Color color, bool queen_side) {
  const int rank = castling_back_rank(color), king = position.king_square[color];
  if (rank_of(king) != rank) return NO_SQUARE;
  const int step = queen_side ? 1 : -1;
  for (int square = make_square(queen_side ? 0 : 7, rank); square != king; square += step)
    if (position.board[square] == make_piece(color, ROOK)) return square;
  return NO_SQUARE;
}

// Chess960: each letter names a rook, "KQkq" the outermost one on that side
// of the king and a file letter the one on that file; the side of the king it
// stands on gives the right. The castling squares are set from these rooks.
bool resolve_chess960_castling(Position& position, const std::string& field, std::string& error) {
  position.castling.clear();
  position.castling_rights = 0;
  if (field == "-") return true;
  for (const char c : field) {
    const Color color = c >= 'a' ? BLACK : WHITE;
    const char letter = c >= 'a' ? c : char(c - 'A' + 'a');
    const std::string name = color == WHITE ? "white" : "black";
    const int king = position.king_square[color];
    int rook = NO_SQUARE;
    if (letter == 'k' || letter == 'q') {
      rook = outermost_rook(position, color, letter == 'q');
      if (rook == NO_SQUARE)
        return fail(error, name + (letter == 'q' ? " queenside" : " kingside") +
                               " castling right without king and rook");
    } else {
      const std::string right = name + " castling right on file " + letter;
      if (rank_of(king) != castling_back_rank(color))
        return fail(error, right + " without king on back rank");
      rook = make_square(letter - 'a', castling_back_rank(color));
      if (position.board[rook] != make_piece(color, ROOK))
        return fail(error, right + " without rook");
    }
    const unsigned right = castling_right(castling_index(color, rook < king));
    if (position.castling_rights & right) return fail(error, "duplicate castling right");
    position.castling.add(color, king, rook);
    position.castling_rights |= right;
  }
  return true;
}

// The semantic checks on a fully read position, in the order their messages
// take precedence.
bool validate(Position& position, const std::string& castling_field, bool chess960,
              std::string& error) {
  if (position.halfmove_clock < 0) return fail(error, "halfmove clock cannot be negative");
  if (position.fullmove_number < 1) return fail(error, "fullmove number must be at least 1");
  if (position.piece_count[W_KING] != 1) return fail(error, "expected exactly one white king");
  if (position.piece_count[B_KING] != 1) return fail(error, "expected exactly one black king");
  if ((position.piece_bb[W_PAWN] | position.piece_bb[B_PAWN]) & (RANK_1_BB | RANK_8_BB))
    return fail(error, "pawns cannot be on first or eighth rank");
  if (position.color_bb[WHITE] & position.color_bb[BLACK])
    return fail(error, "overlapping white and black occupancy");

  const Color us = position.side, them = ~us;
  if (const int ep = position.ep_square; ep != NO_SQUARE) {
    if (position.occupied & square_bb(ep))
      return fail(error, "en-passant target square is occupied");
    if (rank_of(ep) != (us == WHITE ? 5 : 2))
      return fail(error, "en-passant square is on the wrong rank");
    const int pushed = us == WHITE ? ep - 8 : ep + 8;
    if (position.board[pushed] != make_piece(them, PAWN))
      return fail(error, "en-passant square has no matching pawn");
  }

  if (!(chess960 ? resolve_chess960_castling(position, castling_field, error)
                 : check_standard_castling(position, error)))
    return false;

  if (Attack::kingAttacks[position.king_square[WHITE]] & square_bb(position.king_square[BLACK]))
    return fail(error, "kings are adjacent");
  if (position.in_check(them)) return fail(error, "side not to move is in check");
  return true;
}

}  // namespace

bool Position::set_from_fen(const std::string& fen, std::string& error, bool chess960) {
  std::istringstream in(fen);
  std::string board_field, side_field, castling_field, ep_field;
  if (!(in >> board_field)) return fail(error, "empty");
  if (!(in >> side_field)) return fail(error, "missing side");
  if (!(in >> castling_field)) return fail(error, "missing castling");
  if (!(in >> ep_field)) return fail(error, "missing ep");

  clear();
  if (!parse_board(*this, board_field, error)) return false;

  if (side_field == "w")
    side = WHITE;
  else if (side_field == "b")
    side = BLACK;
  else
    return fail(error, "invalid side");

  if (!parse_castling(*this, castling_field, chess960, error)) return false;
  if (!parse_en_passant(*this, ep_field, error)) return false;

  // A failed read (absent, not a number, outside the int range) leaves the
  // stream failed, so a failed halfmove read makes the fullmove read fail too.
  if (!(in >> halfmove_clock)) halfmove_clock = 0;
  if (!(in >> fullmove_number)) fullmove_number = 1;

  if (!validate(*this, castling_field, chess960, error)) return false;

  // The key covers an en-passant square only when a capture there is legal.
  if (ep_square != NO_SQUARE && !has_legal_en_passant_capture(*this, ep_square, side))
    ep_square = NO_SQUARE;

  key = Zobrist::compute_key(*this);
  pawn_key = Zobrist::compute_pawn_key(*this);
  non_pawn_key = Zobrist::compute_non_pawn_key(*this);
  key_history.clear();
  if (key_history.capacity() < 256) key_history.reserve(256);
  key_history.push_back(key);
  return true;
}

std::string Position::to_fen() const {
  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int piece = board[make_square(file, rank)];
      if (piece == NO_PIECE) {
        ++empty;
        continue;
      }
      if (empty) text += char('0' + empty);
      empty = 0;
      text += piece_char(piece);
    }
    if (empty) text += char('0' + empty);
    if (rank) text += '/';
  }

  text += side == WHITE ? " w " : " b ";

  // X-FEN: "KQkq" for the outermost rook on its side (always the case in the
  // standard game), the rook's file for an inner one.
  bool any_right = false;
  for (int index = 0; index < 4; ++index)
    if (castling_rights & castling_right(index)) {
      const Color color = castling_color(index);
      const int rook = castling.rook_square[index];
      if (rook == NO_SQUARE || rook == outermost_rook(*this, color, castling_is_queen_side(index)))
        text += CASTLING_LETTERS[index];
      else
        text += char((color == WHITE ? 'A' : 'a') + file_of(rook));
      any_right = true;
    }
  if (!any_right) text += '-';

  text += ' ';
  if (ep_square == NO_SQUARE) {
    text += '-';
  } else {
    text += char('a' + file_of(ep_square));
    text += char('1' + rank_of(ep_square));
  }

  text += ' ' + std::to_string(halfmove_clock) + ' ' + std::to_string(fullmove_number);
  return text;
}

std::string Position::board_visual() const {
  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    text += char('1' + rank);
    text += ' ';
    for (int file = 0; file < 8; ++file) {
      const int piece = board[make_square(file, rank)];
      text += piece == NO_PIECE ? '.' : piece_char(piece);
      text += ' ';
    }
    text += '\n';
  }
  text += "  a b c d e f g h\n";
  return text;
}

namespace fen {

bool parse_fen(const std::string& fen, Position& position, std::string& error, bool chess960) {
  return position.set_from_fen(fen, error, chess960);
}

std::string to_fen(const Position& position) { return position.to_fen(); }

}  // namespace fen
