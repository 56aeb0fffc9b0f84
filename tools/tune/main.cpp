// quorvanta-tune: training positions from games, and the fit of the free
// square values to them. See tools/tune/README.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dataset.h"
#include "extract.h"
#include "fit.h"
#include "movegen/attack.h"
#include "movegen/pext.h"
#include "tables.h"

namespace {

// Printed for any malformed command line. Exit code 2 sets it apart from the run failures, which
// return 1.
int usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  quorvanta-tune extract OUT GAMES.pgn...   quiet positions after the book,\n"
               "                                            labelled with the result\n"
               "  quorvanta-tune fit DATA OUT [options]     fit the free square values\n"
               "      --start FILE   start tables (source layout; default: the engine's)\n"
               "      --epochs N (600)  --rate CP (0.5)  --relinearise N (100)\n"
               "      --polish N (150)  --l2 X (3e-8)  --min-usage N (200)\n"
               "      --holdout PERCENT (10)  --limit POSITIONS (0 = all)\n"
               "  quorvanta-tune check FILE                 does FILE keep the table rules?\n");
  return 2;
}

int run_extract(int argc, char** argv) {
  // The command needs OUT and at least one PGN file.
  if (argc < 4) return usage();
  // The output is opened before any input, so a PGN that cannot be read later leaves behind the
  // positions already written.
  std::ofstream out(argv[2]);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  Tune::ExtractStats stats;
  for (int i = 3; i < argc; ++i) {
    std::ifstream pgn(argv[i]);
    if (!pgn) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    // One stats record runs over all the files, so the game numbers in the output keep counting
    // across files.
    Tune::extract_positions(pgn, out, stats);
  }
  std::printf("games %ld: used %ld, skipped %ld (variant), %ld (no result), %ld (unreadable)\n",
              stats.games, stats.gamesUsed, stats.skippedVariant, stats.skippedNoResult,
              stats.skippedBadMoves);
  std::printf("positions after the book %ld: in check %ld, not quiet %ld, written %ld\n",
              stats.positionsAfterBook, stats.inCheck, stats.notQuiet, stats.written);
  return 0;
}

int run_fit(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string dataPath = argv[2], outPath = argv[3];
  Tune::FitOptions options;
  std::string startPath;
  int holdout = 10;
  long limit = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string flag = argv[i];
    // Every flag takes one value, so a flag in last place with no value is a usage error.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    // Values are read with atoi, atol and atof, so text that is not a number becomes 0.
    // --relinearise is kept at 1 or more because the fit takes the epoch modulo it.
    if (flag == "--start")
      startPath = value;
    else if (flag == "--epochs")
      options.epochs = std::atoi(value);
    else if (flag == "--rate")
      options.rate = std::atof(value);
    else if (flag == "--relinearise")
      options.relineariseEvery = std::max(1, std::atoi(value));
    else if (flag == "--polish")
      options.polishEpochs = std::atoi(value);
    else if (flag == "--l2")
      options.l2 = std::atof(value);
    else if (flag == "--min-usage")
      options.minUsage = std::atol(value);
    else if (flag == "--holdout")
      holdout = std::atoi(value);
    else if (flag == "--limit")
      limit = std::atol(value);
    else
      return usage();
  }

  std::string error;
  // Starts from the engine's tables, which a --start file replaces only if it reads.
  Tune::Tables start = Tune::current_tables();
  if (!startPath.empty() && !Tune::read_tables_file(startPath, start, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The dataset keeps a reference to map, so both live in this scope until the fit ends.
  const Tune::ParamMap map;
  Tune::Dataset data(map);
  // Holdout and limit go straight to the load. For example, holdout 10 sends 10 of the 100 buckets
  // to validation, and limit 0 reads every line.
  if (!data.load(dataPath, holdout, limit, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Tune::FitReport report;
  const Tune::Tables fitted =
      Tune::fit_tables(data, map, start, options, report,
                       [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  std::printf(
      "positions: %ld training, %ld validation; free values %d (%d fitted, %d kept for "
      "lack of data, %d pinned to a range end)\n",
      report.trainPositions, report.validationPositions, map.size(), report.paramsFitted,
      report.paramsFrozen, report.paramsPinned);

  char header[512];
  // snprintf cuts the header short if it does not fit the 512-byte buffer.
  std::snprintf(header, sizeof header,
                "Fitted by quorvanta-tune on %ld positions (%ld held out), K %.4f:\n"
                "mean squared error %.6f -> %.6f (training), %.6f -> %.6f (held out).",
                report.trainPositions + report.validationPositions, report.validationPositions,
                report.k, report.trainBefore, report.trainAfter, report.validationBefore,
                report.validationAfter);
  std::ofstream out(outPath);
  out << Tune::format_tables(fitted, header);
  // The stream is checked after writing, so this catches both a failed open and a failed write.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", outPath.c_str());
    return 1;
  }
  // The fitted tables are checked against the engine's current tables. A broken rule makes the
  // exit code 1 even though the file is already written.
  const std::vector<std::string> broken = Tune::rule_violations(fitted, Tune::current_tables());
  for (const std::string& line : broken) std::fprintf(stderr, "rule broken: %s\n", line.c_str());
  std::printf("tables written to %s\n", outPath.c_str());
  return broken.empty() ? 0 : 1;
}

int run_check(int argc, char** argv) {
  // Takes exactly one FILE argument.
  if (argc != 3) return usage();
  Tune::Tables tables;
  std::string error;
  if (!Tune::read_tables_file(argv[2], tables, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> broken = Tune::rule_violations(tables, Tune::current_tables());
  for (const std::string& line : broken) std::printf("%s\n", line.c_str());
  // The exit code is 1 whenever a rule is broken, so scripts can test the result.
  std::printf("%s: %s\n", argv[2], broken.empty() ? "keeps every rule" : "breaks the rules");
  return broken.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Set up once, before the command is even checked, so every command runs after them.
  Attack::init_attacks();
  PEXT::init();
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "extract") return run_extract(argc, argv);
  if (command == "fit") return run_fit(argc, argv);
  if (command == "check") return run_check(argc, argv);
  return usage();
}
