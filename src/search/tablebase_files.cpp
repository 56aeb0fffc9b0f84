// Loading the tables of a path. The library trusts the files it is given: a
// file of the wrong size makes it print to standard output, and one with a
// table's name but other contents can crash it. So every folder is read
// first, and each file with a table's suffix is checked (name, size, magic
// number) before the library sees it. When anything had to be left out, the
// library is pointed at a private folder of links to the good files only.
#include <fcntl.h>
#include <tbprobe.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "search/tablebase.h"

namespace fs = std::filesystem;

namespace Tablebase {

namespace {

constexpr int MAX_PIECES = 7;
// Every table file is 64-byte blocks and a 16-byte checksum, at least one block.
constexpr std::uintmax_t MIN_FILE_SIZE = 64 + 16;

constexpr std::array<unsigned char, 4> WDL_MAGIC = {0x71, 0xE8, 0x23, 0x5D};
constexpr std::array<unsigned char, 4> DTZ_MAGIC = {0xD7, 0x66, 0x0C, 0xA5};

// The folder of links handed to the library, when one is in use.
struct LinkFolder {
  fs::path path;
  ~LinkFolder() { remove(); }
  void remove() {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
    path.clear();
  }
};
LinkFolder linkFolder;

int loadedLargest = 0;

// "KRPvKB": two kings, at least one other piece, at most MAX_PIECES in all.
bool is_table_name(const std::string& stem) {
  const std::size_t v = stem.find('v');
  if (v == std::string::npos || stem.find('v', v + 1) != std::string::npos) return false;
  const std::string sides[2] = {stem.substr(0, v), stem.substr(v + 1)};
  for (const std::string& side : sides) {
    if (side.empty() || side[0] != 'K') return false;
    if (side.find_first_not_of("QRBNP", 1) != std::string::npos) return false;
  }
  const int pieces = int(stem.size()) - 1;
  return pieces >= 3 && pieces <= MAX_PIECES;
}

// Why the file cannot be handed to the library, or "" when it can.
std::string check_table_file(const fs::path& file, bool wdl) {
  if (!is_table_name(file.stem().string())) return "not a table name";
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return "not a regular file";
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return "unreadable";
  if (size < MIN_FILE_SIZE || size % 64 != 16) return "truncated or wrong size";
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 4> magic{};
  if (!in.read(reinterpret_cast<char*>(magic.data()), 4)) return "unreadable";
  if (magic != (wdl ? WDL_MAGIC : DTZ_MAGIC)) return "wrong magic number";
  return "";
}

// The folders of a path, in order; empty parts are skipped.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folders.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// The usable table files by file name (the first folder that holds a good
// one wins, as in the library's own search order); the rest into `report`.
std::map<std::string, fs::path> scan_folders(const std::vector<std::string>& folders,
                                             LoadReport& report, bool& leftOut) {
  std::map<std::string, fs::path> usable;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      report.unusable.push_back(folder + " (no such folder)");
      continue;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      files.push_back(it->path());
    if (error) {
      report.unusable.push_back(folder + " (unreadable folder)");
      continue;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string suffix = file.extension().string();
      if (suffix != ".rtbw" && suffix != ".rtbz") continue;
      const std::string why = check_table_file(file, suffix == ".rtbw");
      if (!why.empty()) {
        report.unusable.push_back(file.string() + " (" + why + ")");
        leftOut = true;
        continue;
      }
      usable.emplace(file.filename().string(), fs::absolute(file, error));
    }
  }
  return usable;
}

// A fresh private folder holding links to the usable files; "" on failure.
std::string make_link_folder(const std::map<std::string, fs::path>& usable) {
  const fs::path base = fs::temp_directory_path();
  std::string pattern = (base / "quorvanta-tb-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "";
  linkFolder.path = pattern;
  std::error_code error;
  for (const auto& [name, target] : usable) {
    fs::create_symlink(target, linkFolder.path / name, error);
    if (error) {
      linkFolder.remove();
      return "";
    }
  }
  return pattern;
}

// Starts the library on `path` ("" frees the tables). When it frees tables it
// reports on standard error about those it never mapped, which is no fault:
// standard error is quiet meanwhile (no search runs, so no other thread writes).
bool init_library(const char* path) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY);
  if (saved >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
  const bool ok = tb_init(path);
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (quiet >= 0) close(quiet);
  return ok;
}

}  // namespace

LoadReport load(const std::string& path) {
  LoadReport report;
  // The previous tables go first; an empty path stops here.
  init_library("");
  linkFolder.remove();
  loadedLargest = 0;
  if (path.empty() || path == "<empty>") return report;

  const std::vector<std::string> folders = split_path(path);
  bool leftOut = false;
  const std::map<std::string, fs::path> usable = scan_folders(folders, report, leftOut);
  if (usable.empty()) return report;

  std::string libraryPath;
  if (leftOut) {
    libraryPath = make_link_folder(usable);
    if (libraryPath.empty()) {
      report.unusable.push_back("every table (no private folder for the good ones)");
      return report;
    }
  } else {
    for (const std::string& folder : folders)
      if (fs::is_directory(folder)) libraryPath += (libraryPath.empty() ? "" : ":") + folder;
  }
  if (!init_library(libraryPath.c_str())) {
    report.unusable.push_back("every table (the library could not start)");
    init_library("");
    return report;
  }
  // The piece count comes from the names: the library's own count is not
  // lowered when tables are freed or replaced by smaller ones.
  for (const auto& [name, target] : usable) {
    const fs::path file(name);
    ++(file.extension() == ".rtbw" ? report.wdl_files : report.dtz_files);
    loadedLargest = std::max(loadedLargest, int(file.stem().string().size()) - 1);
  }
  report.largest = loadedLargest;
  return report;
}

int largest() { return loadedLargest; }

}  // namespace Tablebase
