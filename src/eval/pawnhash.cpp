// Pawn-structure hash: table management, the structure evaluation of one
// pawn configuration and the king shelter.
//
// An entry depends on the pawns alone: wherever a rule asks whether the square
// in front of a pawn is free, only pawns count as blockers, so two positions
// with the same pawn key always agree on their entry.
#include "eval/pawnhash.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "eval/eval_internal.h"
#include "eval/evalbase.h"

namespace PawnHash {

namespace {

// Indexed by the pawn square (White) or the square ^ 56 (Black).
// clang-format off
constexpr int MG_PAWN_PST[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,
   17,  14,  17, -18, -18,  17,  14,  17,
    3,  -3,   0,  -8,  -8,   0,  -3,   3,
   -1,  -5,  -6,   8,   8,  -6,  -5,  -1,
   12,   5,   2,  13,  13,   2,   5,  12,
   19,  13,  18,  25,  25,  18,  13,  19,
   57,  54,  51,  48,  48,  51,  54,  57,
    0,   0,   0,   0,   0,   0,   0,   0,
};
constexpr int EG_PAWN_PST[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,
   17,  15,  19,  -3,  -3,  19,  15,  17,
   -2,  -6,  -1,  -4,  -4,  -1,  -6,  -2,
   -2,  -7, -10,  -2,  -2, -10,  -7,  -2,
   17,   3,  -2,   3,   3,  -2,   3,  17,
   22,  16,  15,   8,   8,  15,  16,  22,
   42,  39,  31,  25,  25,  31,  39,  42,
    0,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

// Indexed by the pawn's relative rank (0 = own first rank).
constexpr int PAWN_DEFENDED_MG[8] = {0, 2, 5, 5, 8, 11, 0, 0};
constexpr int PAWN_DEFENDED_EG[8] = {0, 1, 2, 4, 7, 11, 0, 0};
constexpr int PAWN_PHALANX_MG[8] = {0, 3, 5, 11, 19, 32, 0, 0};
constexpr int PAWN_PHALANX_EG[8] = {0, 2, 4, 10, 22, 44, 0, 0};
constexpr int CANDIDATE_PASSER_MG[8] = {0, 0, 3, 7, 16, 34, 0, 0};
constexpr int CANDIDATE_PASSER_EG[8] = {0, 0, 8, 18, 40, 72, 0, 0};
// Indexed by the rank distance between an enemy pawn and the king.
constexpr int KING_STORM_PENALTY_MG[4] = {0, 11, 7, 3};

constexpr int DOUBLED_MG = -7, DOUBLED_EG = -17;
constexpr int ISOLATED_MG = -9, ISOLATED_EG = -15;
constexpr int STOP_SQUARE_MG = -7, STOP_SQUARE_EG = -11;
constexpr int UNSUPPORTED_MG = -4, UNSUPPORTED_EG = -7;

// The tables above packed into (mg, eg) pairs, so that the pawn loop adds each
// term with one addition.
using Eval::pack;
using Eval::PackedScore;
struct PackedPawnTables {
  PackedScore square[64];
  PackedScore defended[8], phalanx[8], candidate[8];
};
constexpr PackedPawnTables make_packed_pawn_tables() {
  PackedPawnTables t{};
  for (int s = 0; s < 64; ++s) t.square[s] = pack(MG_PAWN_PST[s], EG_PAWN_PST[s]);
  for (int r = 0; r < 8; ++r) {
    t.defended[r] = pack(PAWN_DEFENDED_MG[r], PAWN_DEFENDED_EG[r]);
    t.phalanx[r] = pack(PAWN_PHALANX_MG[r], PAWN_PHALANX_EG[r]);
    t.candidate[r] = pack(CANDIDATE_PASSER_MG[r], CANDIDATE_PASSER_EG[r]);
  }
  return t;
}
constexpr PackedPawnTables PACKED = make_packed_pawn_tables();

constexpr std::uint64_t INDEX_MULTIPLIER = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t DEFAULT_MB = 8;

Table globalTable;

Allocator allocateHook = allocate_entries;

// Largest power-of-two number of entries that fits into mb megabytes (1 when
// not even one fits). Saturates instead of overflowing for absurd sizes.
std::uint64_t entries_for(std::uint64_t mb) {
  constexpr std::uint64_t MAX_MB = std::numeric_limits<std::uint64_t>::max() >> 20;
  const std::uint64_t bytes = mb > MAX_MB ? std::numeric_limits<std::uint64_t>::max() : mb << 20;
  const std::uint64_t fit = bytes / sizeof(Entry);
  return fit == 0 ? 1 : std::bit_floor(fit);
}

// Zeroed entry storage, or null when the memory cannot be had. Never throws:
// counts beyond what an allocation can express are refused before asking.
Entries allocate(std::uint64_t count) {
  constexpr std::uint64_t MAX_COUNT = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(Entry);
  if (count > MAX_COUNT) return Entries(nullptr, TableMemory::Unmapper{});
  return allocateHook(static_cast<std::size_t>(count));
}

// Geometry for `count` slots. One slot gives a shift of 64, which slot_for
// never applies (a 64-bit shift by 64 is undefined).
void set_geometry(Table& table, std::uint64_t count, std::uint64_t mb) {
  table.tableEntries = count;
  table.tableMask = count - 1;
  table.tableShift = 64 - std::countr_zero(count);
  table.allocatedMb = mb;
  table.spare = Entry{};
}

// The slot a key maps to: one multiply and a shift.
Entry& slot_for(Table& table, std::uint64_t key) {
  if (table.tableEntries == 1) return table.entries ? table.entries[0] : table.spare;
  return table.entries[((key * INDEX_MULTIPLIER) >> table.tableShift) & table.tableMask];
}

// Files next to `file` (one or two of them).
constexpr Bitboard adjacent_files(int file) {
  return (file > 0 ? file_bb(file - 1) : 0) | (file < 7 ? file_bb(file + 1) : 0);
}

// The files holding at least one of the given squares, as bits 0-7.
constexpr unsigned file_set(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return unsigned(b) & 0xFF;
}

// Ranks strictly ahead of `rank` from the colour's point of view.
constexpr Bitboard ranks_ahead(Color c, int rank) {
  if (c == WHITE) return rank == 7 ? 0 : ALL_SQUARES << (8 * (rank + 1));
  return (Bitboard(1) << (8 * rank)) - 1;
}

// The masks the pawn loop reads, by file, rank or colour and rank, built at
// compile time from the functions above.
struct PawnMasks {
  Bitboard adjacentFiles[8];
  Bitboard nearRanks[8];  // the rank and the ranks next to it
  Bitboard ranksAhead[2][8];
};
constexpr PawnMasks make_pawn_masks() {
  PawnMasks m{};
  for (int i = 0; i < 8; ++i) {
    m.adjacentFiles[i] = adjacent_files(i);
    m.nearRanks[i] = rank_bb(i) | (i > 0 ? rank_bb(i - 1) : 0) | (i < 7 ? rank_bb(i + 1) : 0);
    m.ranksAhead[WHITE][i] = ranks_ahead(WHITE, i);
    m.ranksAhead[BLACK][i] = ranks_ahead(BLACK, i);
  }
  return m;
}
constexpr PawnMasks PAWN_MASKS = make_pawn_masks();

constexpr Bitboard pawn_attack_set(Color c, Bitboard pawns) {
  const Bitboard notA = pawns & ~FILE_A_BB, notH = pawns & ~FILE_H_BB;
  return c == WHITE ? (notA << 7) | (notH << 9) : (notA >> 9) | (notH >> 7);
}

// Structure terms of one colour's pawns, added to mg/eg with that colour's
// sign. Reads the pawn sets only.
template <Color Us>
void evaluate_pawns(Bitboard own, Bitboard enemy, Entry& entry) {
  constexpr Color Them = ~Us;
  constexpr int SIGN = Us == WHITE ? 1 : -1;
  constexpr int FORWARD = Us == WHITE ? 8 : -8;
  const Bitboard allPawns = own | enemy;
  const Bitboard ownAttacks = entry.pawnAttacks[Us];
  const Bitboard enemyAttacks = entry.pawnAttacks[Them];
  PackedScore sum = popcount(own) * pack(EvalBase::MG_VALUE[0], EvalBase::EG_VALUE[0]);
  int connectedPassers = 0;

  for (Bitboard pawns = own; pawns;) {
    const int s = pop_lsb(pawns);
    const int file = file_of(s), absRank = rank_of(s);
    const int r = Us == WHITE ? absRank : 7 - absRank;
    const int column = Us == WHITE ? s : s ^ 56;

    // The square ahead: off the board counts as neither empty nor attacked.
    const bool aheadOnBoard = r < 7;
    const Bitboard ahead = aheadOnBoard ? square_bb(s + FORWARD) : 0;
    const bool aheadEmpty = aheadOnBoard && !(ahead & allPawns);

    const Bitboard adjacent = PAWN_MASKS.adjacentFiles[file];
    const Bitboard ownAdjacent = own & adjacent;
    const Bitboard forward = PAWN_MASKS.ranksAhead[Us][absRank];
    // Ranks r - 1, r and r + 1 (absolute and relative are the same band).
    const Bitboard nearRanks = PAWN_MASKS.nearRanks[absRank];
    const bool hasNearNeighbour = (ownAdjacent & nearRanks) != 0;

    sum += PACKED.square[column];

    if (more_than_one(own & file_bb(file))) sum += pack(DOUBLED_MG, DOUBLED_EG);

    if (!ownAdjacent) {
      sum += pack(ISOLATED_MG, ISOLATED_EG);
    } else if (!(ownAdjacent & (forward | rank_bb(absRank))) && aheadEmpty &&
               (ahead & enemyAttacks)) {
      // Every neighbour is behind: nothing can ever cover the stop square.
      sum += pack(STOP_SQUARE_MG, STOP_SQUARE_EG);
    }

    const bool supported = (ownAttacks & square_bb(s)) != 0;
    const bool phalanx = (ownAdjacent & rank_bb(absRank)) != 0;
    if (supported) sum += PACKED.defended[r];
    if (phalanx) sum += PACKED.phalanx[r];
    if (!supported && !phalanx && !(enemy & file_bb(file) & forward) && r >= 3)
      sum += pack(UNSUPPORTED_MG, UNSUPPORTED_EG);

    const Bitboard span = (file_bb(file) | adjacent) & forward;
    const Bitboard spanEnemies = enemy & span;
    if (!spanEnemies) {
      entry.passedPawns[Us] |= square_bb(s);
      if (hasNearNeighbour && r >= 4 && aheadEmpty) ++connectedPassers;
    } else if (popcount(spanEnemies) <= 2 && aheadEmpty && (supported || hasNearNeighbour)) {
      // One or two enemy pawns in the way and help at hand.
      sum += PACKED.candidate[r];
    }

    if (r <= 1 || !aheadEmpty) entry.blockedOrHomePawns[Us] |= square_bb(s);
  }

  const Eval::Score total = Eval::unpack(sum);
  entry.mg += SIGN * total.mg;
  entry.eg += SIGN * total.eg;
  entry.advancedConnectedPassers[Us] = connectedPassers;
}

void compute_entry(const Position& position, Entry& entry) {
  const Bitboard white = position.pieces(WHITE, PAWN);
  const Bitboard black = position.pieces(BLACK, PAWN);
  entry.pawnAttacks[WHITE] = pawn_attack_set(WHITE, white);
  entry.pawnAttacks[BLACK] = pawn_attack_set(BLACK, black);
  evaluate_pawns<WHITE>(white, black, entry);
  evaluate_pawns<BLACK>(black, white, entry);
}

// What the king shelter reads for a king of one colour on one square, built
// at compile time.
struct ShelterMasks {
  Bitboard shield[3];       // band squares 1, 2 and 3 ranks in front (none off the board)
  Bitboard kingFileShield;  // the king's file within those
  Bitboard storm[3];        // band squares 1, 2 and 3 ranks away, either side
  int base;                 // the back-rank placement value
  int bandFiles;            // number of files in the band
  unsigned band, kingFile;  // files as bits 0-7
};
struct ShelterTable {
  ShelterMasks masks[2][64];
};
constexpr ShelterMasks make_shelter_masks(Color c, int king) {
  ShelterMasks m{};
  const int kf = file_of(king), kr = rank_of(king);
  const int relRank = c == WHITE ? kr : 7 - kr;
  const int step = c == WHITE ? 1 : -1;
  const Bitboard files = file_bb(kf) | adjacent_files(kf);
  // A king on its back rank is best tucked away on a wing, worst in the centre.
  if (relRank == 0) m.base = kf == 5 ? 0 : (kf == 3 || kf == 4) ? -13 : 13;
  for (int d = 1; d <= 3; ++d) {
    if (relRank + d <= 7) m.shield[d - 1] = files & rank_bb(kr + step * d);
    m.kingFileShield |= m.shield[d - 1] & file_bb(kf);
    m.storm[d - 1] =
        files & ((kr >= d ? rank_bb(kr - d) : 0) | (kr + d <= 7 ? rank_bb(kr + d) : 0));
  }
  m.kingFile = 1u << kf;
  m.band = file_set(files);
  m.bandFiles = std::popcount(m.band);
  return m;
}
constexpr ShelterTable make_shelter_table() {
  ShelterTable t{};
  for (int k = 0; k < 64; ++k) {
    t.masks[WHITE][k] = make_shelter_masks(WHITE, k);
    t.masks[BLACK][k] = make_shelter_masks(BLACK, k);
  }
  return t;
}
constexpr ShelterTable SHELTER = make_shelter_table();

constexpr Bitboard forward_bb(Color c, Bitboard b) { return c == WHITE ? b << 8 : b >> 8; }

// Shelter and storm of Us's king on `king`, Us's point of view.
template <Color Us>
int shelter_of(Bitboard own, Bitboard enemy, int king) {
  const ShelterMasks& m = SHELTER.masks[Us][king];
  int score = m.base;

  // Per file, the closest own pawn within three ranks in front of the king
  // (a pawn counts when no own pawn stands nearer on its file); files without
  // one cost 9, the king's own 15.
  const Bitboard near1 = own & m.shield[0];
  const Bitboard near2 = own & m.shield[1] & ~forward_bb(Us, near1);
  const Bitboard near3 = own & m.shield[2] & ~forward_bb(Us, forward_bb(Us, near1) | near2);
  const int n1 = popcount(near1), n2 = popcount(near2), n3 = popcount(near3);
  score += 15 * n1 + 7 * n2 + 2 * n3;
  score -= 9 * (m.bandFiles - n1 - n2 - n3) + ((own & m.kingFileShield) ? 0 : 6);

  // Files without an own pawn: 3 (6 on the king's file) with an enemy pawn
  // on them, 10 (15) when empty of pawns.
  const unsigned noOwn = m.band & ~file_set(own);
  const unsigned semiOpen = noOwn & file_set(enemy), open = noOwn & ~semiOpen;
  score -= 3 * std::popcount(semiOpen) + ((semiOpen & m.kingFile) ? 3 : 0) +
           10 * std::popcount(open) + ((open & m.kingFile) ? 5 : 0);

  // Enemy pawns closing in on the king's files, by rank distance.
  for (int d = 1; d <= 3; ++d) score -= KING_STORM_PENALTY_MG[d] * popcount(enemy & m.storm[d - 1]);
  return score;
}

}  // namespace

Entries allocate_entries(std::size_t count) { return TableMemory::map_array<Entry>(count); }

std::uint64_t init(Table& table, std::uint64_t mb) {
  const std::uint64_t requested = mb == 0 ? 1 : mb;
  // The size in use: emptying it is all a rebuild would do.
  if (table.entries && requested == table.allocatedMb) {
    clear(table);
    return table.allocatedMb;
  }
  std::uint64_t failedCount = 0;
  // Allocate before releasing anything, so a failure leaves a working table.
  for (std::uint64_t tryMb = requested;; tryMb = std::bit_floor(tryMb - 1)) {
    const std::uint64_t count = entries_for(tryMb);
    if (count != failedCount) {  // sizes that round to the same count fail alike
      if (auto entries = allocate(count)) {
        table.entries = std::move(entries);
        set_geometry(table, count, tryMb);
        return tryMb;
      }
      failedCount = count;
    }
    if (table.entries) {
      clear(table);
      return table.allocatedMb;
    }
    if (tryMb == 1) break;
  }
  // Not even one megabyte: run on the spare entry, a table of one slot.
  set_geometry(table, 1, 0);
  return 0;
}

std::uint64_t init(std::uint64_t mb) { return init(globalTable, mb); }

void clear(Table& table) {
  if (table.entries) std::fill_n(table.entries.get(), table.tableEntries, Entry{});
  table.spare = Entry{};
}

void clear() { clear(globalTable); }

Entry& probe(const Position& position, Table& table) {
  if (table.tableEntries == 0) init(table, DEFAULT_MB);
  const std::uint64_t key = position.pawn_key == 0 ? 1 : position.pawn_key;
  Entry& entry = slot_for(table, key);
  if (entry.key == key) return entry;

  // Always replace: the newest pawn structure is the one the search is in.
  entry = Entry{};
  entry.key = key;
  compute_entry(position, entry);
  return entry;
}

Entry& probe(const Position& position) { return probe(position, globalTable); }

void prefetch(const Table& table, std::uint64_t pawnKey) {
  if (table.tableEntries <= 1) return;
  // An entry may straddle two cache lines.
  const char* entry =
      reinterpret_cast<const char*>(&slot_for(const_cast<Table&>(table), pawnKey ? pawnKey : 1));
  __builtin_prefetch(entry);
  __builtin_prefetch(entry + sizeof(Entry) - 1);
}

int store_king_shelter(const Position& position, Entry& entry, Color c) {
  const int king = position.king_square[c];
  int score = 0;
  if (king != NO_SQUARE) {
    const Bitboard own = position.pieces(c, PAWN), enemy = position.pieces(~c, PAWN);
    score = c == WHITE ? shelter_of<WHITE>(own, enemy, king) : shelter_of<BLACK>(own, enemy, king);
  }

  entry.shelterScore[c] = score;
  entry.shelterKingSquare[c] = king;
  entry.shelterCastling[c] = static_cast<int>(position.castling_rights);
  entry.shelterValid[c] = true;
  return score;
}

std::uint64_t size_mb() { return globalTable.allocatedMb; }

void set_allocator(Allocator allocator) { allocateHook = allocator ? allocator : allocate_entries; }

}  // namespace PawnHash
