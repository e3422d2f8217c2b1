// savetool: reads and writes save files of the game.
//   savetool dump   [--passphrase-file F] FILE            the state load_db would load, as JSON
//   savetool create [--passphrase-file F] FILE            a first-start save file
//   savetool import [--passphrase-file F] FILE < state.json   a save file holding that state
// Exit codes: 0 done, 1 bad usage or JSON, 2 missing file, 3 wrong passphrase, 4 damaged file,
// 5 the file could not be read or written.
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "data/SaveDatabase.h"

#include <engine/files.h>
#include <engine/ref.h>

#include <velmora/build_settings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum Exit { kOk = 0, kUsage = 1, kMissing = 2, kWrongKey = 3, kDamaged = 4, kIo = 5 };

constexpr const char* kUsageText =
    "usage: savetool dump [--passphrase-file F] FILE\n"
    "       savetool create [--passphrase-file F] FILE\n"
    "       savetool import [--passphrase-file F] FILE < state.json\n";

struct Options {
  std::string command;
  std::string file;
  std::string passphrase = velmora::build::kDbPassphrase;
};

int usage(const std::string& problem) {
  std::cerr << "savetool: " << problem << "\n" << kUsageText;
  return kUsage;
}

// The passphrase file holds the passphrase on its first line.
bool readPassphrase(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, out);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return !out.empty();
}

int parse(int argc, char** argv, Options& options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command given");
  options.command = args[0];
  if (options.command != "dump" && options.command != "create" && options.command != "import") {
    return usage("unknown command \"" + options.command + "\"");
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--passphrase-file") {
      if (i + 1 >= args.size()) return usage("--passphrase-file needs a file name");
      if (!readPassphrase(args[++i], options.passphrase)) {
        return usage("cannot read a passphrase from " + args[i]);
      }
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage("unknown option " + args[i]);
    } else if (options.file.empty()) {
      options.file = args[i];
    } else {
      return usage("more than one FILE given");
    }
  }
  if (options.file.empty()) return usage("no FILE given");
  return kOk;
}

engine::RefPtr<GameData> dataFor(const Options& options) {
  engine::RefPtr<GameData> data(new GameData());
  data->release();
  data->useSaveFile({options.file, options.passphrase, false});
  data->init();
  return data;
}

int exitFor(velmora::save::FileState state) {
  using velmora::save::FileState;
  switch (state) {
    case FileState::Valid: return kOk;
    case FileState::Missing: return kMissing;
    case FileState::WrongKey: return kWrongKey;
    case FileState::Damaged: return kDamaged;
    case FileState::Unavailable: return kIo;
  }
  return kIo;
}

int dump(const Options& options) {
  const auto state = velmora::save::inspectFile({options.file, options.passphrase, false});
  if (state != velmora::save::FileState::Valid) {
    std::cerr << "savetool: " << options.file << ": " << velmora::save::describe(state) << "\n";
    return exitFor(state);
  }
  auto data = dataFor(options);
  data->load_db();
  std::cout << velmora::save::gameDataToJson(*data) << "\n";
  return kOk;
}

// Both writing commands refuse to replace an existing file.
int refuseExisting(const Options& options) {
  std::error_code error;
  if (std::filesystem::exists(options.file, error)) {
    std::cerr << "savetool: " << options.file << " already exists; remove it first\n";
    return kUsage;
  }
  return kOk;
}

int verifyWritten(const Options& options) {
  const auto state = velmora::save::inspectFile({options.file, options.passphrase, false});
  if (state != velmora::save::FileState::Valid) {
    std::cerr << "savetool: could not write " << options.file << "\n";
    return kIo;
  }
  return kOk;
}

int create(const Options& options) {
  if (int rc = refuseExisting(options)) return rc;
  dataFor(options)->init_db();
  return verifyWritten(options);
}

int import(const Options& options) {
  if (int rc = refuseExisting(options)) return rc;
  const std::string json((std::istreambuf_iterator<char>(std::cin)), {});
  auto data = dataFor(options);
  std::string error;
  if (!velmora::save::gameDataFromJson(json, *data, error)) {
    std::cerr << "savetool: " << error << "\n";
    return kUsage;
  }
  data->create_db_from_state();
  if (int rc = verifyWritten(options)) return rc;
  // The file must hold exactly what was given: read it back and compare, so that a value the file
  // could not take is reported instead of lost.
  auto written = dataFor(options);
  written->load_db();
  const std::string field =
      velmora::save::firstDifference(velmora::save::gameDataToJson(*data, false), velmora::save::gameDataToJson(*written, false));
  if (!field.empty()) {
    std::cerr << "savetool: \"" << field << "\" cannot be stored as given; nothing was written\n";
    std::error_code ignored;
    std::filesystem::remove(options.file, ignored);
    return kUsage;
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int rc = parse(argc, argv, options)) return rc;
  // The content's data tables rebuild unit rows and name the kinds an imported state may hold:
  // the content beside the tool's working folder, else the source tree the tool was built from.
  engine::Files::instance().setSearchPaths({"content", ".", VELMORA_SAVETOOL_SOURCE_CONTENT});
  int rc = options.command == "dump"     ? dump(options)
           : options.command == "create" ? create(options)
                                         : import(options);
  // Units made while loading were handed to the autorelease pool; there is no frame to end it.
  engine::AutoreleasePool::current().drain();
  return rc;
}
