// PGN reading and standard algebraic notation on the engine's move generator.
#include "pgn.h"

#include <cctype>

#include "movegen/movegen.h"

namespace Tune {

namespace {

// Piece letters by piece type.
const std::string PIECE_LETTERS = "PNBRQK";

// Returns the text between the first and last character that is not a space, tab, CR or LF, so "
// e4 \n" gives "e4"; an empty or all-whitespace string gives "".
std::string trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Compares the whole token against the four game-termination markers, so a marker glued to other
// text does not match.
bool is_result_token(const std::string& t) {
  return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// Splits move text into moves with their comments; move numbers, NAGs,
// variations and the result are dropped.
void read_movetext(const std::string& text, std::vector<PgnMove>& moves) {
  std::size_t i = 0;
  int variationDepth = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (std::isspace(static_cast<unsigned char>(ch))) {
      ++i;
    } else if (ch == '{') {
      const std::size_t end = text.find('}', i);
      // When the brace is never closed, end is npos and the length npos takes the rest of the text
      // as the comment.
      const std::string comment =
          trim(text.substr(i + 1, end == std::string::npos ? end : end - i - 1));
      // Keeps only the first comment after a main-line move; comments inside variations or before
      // the first move are dropped.
      if (variationDepth == 0 && !moves.empty() && moves.back().comment.empty())
        moves.back().comment = comment;
      // An unclosed comment consumes the rest of the move text.
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (ch == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (ch == '(') {
      ++variationDepth;
      ++i;
    } else if (ch == ')') {
      // A stray ')' cannot drive the depth below zero, so it cannot hide the following main-line
      // moves.
      if (variationDepth > 0) --variationDepth;
      ++i;
    } else {
      // A token stops at whitespace or at a delimiter, so "e4{book}" yields "e4" and the comment
      // is read on the next pass.
      std::size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
             text[end] != '{' && text[end] != '(' && text[end] != ')' && text[end] != ';')
        ++end;
      std::string token = text.substr(i, end - i);
      i = end;
      // The token has at least one character here, because ch is neither whitespace nor a
      // delimiter, so token[0] is in range.
      if (variationDepth > 0 || token[0] == '$' || is_result_token(token)) continue;
      // Move numbers: "12." and "12..." alone or glued to the move ("12.e4").
      std::size_t digits = 0;
      while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
      // A dot must follow the digits. "12." strips to "" and is skipped, and "12...Nf6" strips to
      // "Nf6".
      if (digits > 0 && digits < token.size() && token[digits] == '.') {
        while (digits < token.size() && token[digits] == '.') ++digits;
        token = token.substr(digits);
      }
      if (!token.empty()) moves.push_back({token, ""});
    }
  }
}

}  // namespace

// Linear search that returns the first pair with this name. An absent tag and an empty value both
// give "".
std::string PgnGame::tag(const std::string& name) const {
  for (const auto& [key, value] : tags)
    if (key == name) return value;
  return "";
}

bool read_pgn_game(std::istream& in, PgnGame& game) {
  // Resets the game so nothing from an earlier call survives.
  game = PgnGame{};
  std::string line, movetext;
  bool inMoves = false, any = false;
  while (true) {
    // Remembers where this line starts, so the stream can be rewound when the line turns out to
    // begin the next game.
    const std::streampos start = in.tellg();
    if (!std::getline(in, line)) break;
    const std::string t = trim(line);
    if (!t.empty() && t[0] == '[' && !inMoves) {
      // A tag pair: [Name "Value"].
      const std::size_t space = t.find(' ');
      // The name runs from after '[' to the first space, and the value lies between the first and
      // last quote: [White "A"] gives "White" and "A". A malformed tag line is skipped but still
      // counts as content.
      const std::size_t q1 = t.find('"'), q2 = t.rfind('"');
      if (space != std::string::npos && q1 != std::string::npos && q2 > q1)
        game.tags.emplace_back(t.substr(1, space - 1), t.substr(q1 + 1, q2 - q1 - 1));
      any = true;
    } else if (!t.empty() && t[0] == '[' && inMoves) {
      // The next game's tags.
      in.clear();
      in.seekg(start);
      break;
    } else if (!t.empty()) {
      // Blank lines are ignored, so they never split a game. A game ends only at a tag line after
      // move text, or at the end of input.
      inMoves = true;
      any = true;
      // Appends the untrimmed line with its newline, so a ';' comment in read_movetext ends at the
      // end of its own line.
      movetext += line + "\n";
    }
  }
  read_movetext(movetext, game.moves);
  // Returns false only when no non-blank line was left before the end of input.
  return any;
}

unsigned move_from_san(Position& position, const std::string& text) {
  std::string san = text;
  // Strips check, mate and annotation marks: "Qxf7#" and "e4!?" become "Qxf7" and "e4".
  while (!san.empty() &&
         (san.back() == '+' || san.back() == '#' || san.back() == '!' || san.back() == '?'))
    san.pop_back();
  std::vector<unsigned> legal;
  MoveGen::generate_legal(position, legal);

  // Accepts both letter and digit castling. Three characters mean kingside, and the matching
  // castling move is the one whose king moves toward a higher file.
  if (san == "O-O" || san == "O-O-O" || san == "0-0" || san == "0-0-0") {
    const bool kingside = san.size() == 3;
    for (const unsigned m : legal)
      if (move_is_castling(m) && (file_of(move_to(m)) > file_of(move_from(m))) == kingside)
        return m;
    return MOVE_NONE;
  }

  // Stays 0 when no promotion is named, and must then equal move_promotion of the matched move.
  int promotion = 0;
  const std::size_t eq = san.find('=');
  if (eq != std::string::npos) {
    if (eq + 1 >= san.size()) return MOVE_NONE;
    // The piece letter's index in PIECE_LETTERS, for example 'Q' gives 4.
    promotion = int(PIECE_LETTERS.find(san[eq + 1]));
    san = san.substr(0, eq);
  } else if (!san.empty() && std::string("NBRQ").find(san.back()) != std::string::npos &&
             san.size() >= 3 && std::isdigit(static_cast<unsigned char>(san[san.size() - 2]))) {
    // Handles a promotion written without '=': "e8Q" gives promotion 4 and the text "e8". The
    // digit before the letter keeps moves such as "Qd1" out of this branch.
    promotion = int(PIECE_LETTERS.find(san.back()));
    san.pop_back();
  }
  if (san.size() < 2) return MOVE_NONE;
  int type = PAWN;
  std::size_t pos = 0;
  const std::size_t pieceLetter = PIECE_LETTERS.find(san[0]);
  // A leading uppercase piece letter sets the type; otherwise the move is a pawn move such as
  // "exd5".
  if (pieceLetter != std::string::npos && std::isupper(static_cast<unsigned char>(san[0]))) {
    type = int(pieceLetter);
    pos = 1;
  }
  const char toFile = san[san.size() - 2], toRank = san[san.size() - 1];
  if (toFile < 'a' || toFile > 'h' || toRank < '1' || toRank > '8') return MOVE_NONE;
  const int to = make_square(toFile - 'a', toRank - '1');
  int fromFile = -1, fromRank = -1;
  // Characters between the piece and the destination square are disambiguation. "Nbd7" sets
  // fromFile 1, "R1e2" sets fromRank 0, and "Ng1-f3" sets both; anything other than a file, rank,
  // 'x' or '-' rejects the text.
  for (std::size_t i = pos; i + 2 < san.size(); ++i) {
    const char c = san[i];
    if (c >= 'a' && c <= 'h')
      fromFile = c - 'a';
    else if (c >= '1' && c <= '8')
      fromRank = c - '1';
    else if (c != 'x' && c != '-')
      return MOVE_NONE;
  }

  unsigned found = MOVE_NONE;
  for (const unsigned m : legal) {
    // Castling is skipped, so "Kg1" never names O-O.
    if (move_is_castling(m) || piece_type(move_piece(m)) != type || move_to(m) != to) continue;
    if (move_promotion(m) != promotion) continue;
    if (fromFile >= 0 && file_of(move_from(m)) != fromFile) continue;
    if (fromRank >= 0 && rank_of(move_from(m)) != fromRank) continue;
    // Two knights that both reach d7 with plain "Nd7" leave two candidates, which gives MOVE_NONE.
    if (found != MOVE_NONE) return MOVE_NONE;  // ambiguous
    found = m;
  }
  return found;
}

}  // namespace Tune
