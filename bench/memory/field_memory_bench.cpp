// Peak memory of the game on the field, headless on the default renderer: the host program plays
// a script on its virtual clock (fast) from the title into the field, where a finger traces a row
// every few seconds, first for 60 s and then on to 600 s. Each peak is the child's peak resident
// size (VmHWM in its /proc status), read when the script's marker dump for that moment appears
// (the host goes on playing meanwhile, by a frame or two). Prints
//   BENCH field_rss_mb <peak after 60 s> MB
//   BENCH field_rss_growth_mb <peak after 600 s minus peak after 60 s> MB
// (1 MB = 2^20 bytes). Extra arguments go to the host (for example --no-java or --size 720x1280).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_child.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFirstSeconds = 60;
constexpr int kAllSeconds = 600;
constexpr int kTraceEvery = 10;
const char* const kFirstMarker = "at-60.json";
const char* const kAllMarker = "at-600.json";

// Title, the server chain, the field's interstitial closed; then traces along the field's rows.
std::string fieldScript() {
  std::ostringstream s;
  s << "wait 7\ntouch 320 400\nwait 5\ntouch 588 908\nwait 1\n";
  const int rows[] = {630, 530, 420, 320, 210};
  auto play = [&](int from, int to) {
    for (int t = from; t < to; t += kTraceEvery) {
      const int y = rows[(t / kTraceEvery) % 5];
      s << "drag 20 " << y << " 620 " << y << " 1\nwait " << kTraceEvery - 1 << "\n";
    }
  };
  play(0, kFirstSeconds);
  s << "dump " << kFirstMarker << "\n";
  play(kFirstSeconds, kAllSeconds);
  s << "dump " << kAllMarker << "\nwait 1\nquit\n";
  return s.str();
}

double mb(long kilobytes) { return double(kilobytes) / 1024.0; }

// The child's peak resident size so far (VmHWM), in kB; -1 when unreadable.
long peakOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// What a marker dump (or the starting save) says: whether the field was on screen, and the coins.
struct MarkerState {
  bool onTheField = false;
  long coin = -1;
};

MarkerState readMarker(const fs::path& dump) {
  std::ifstream in(dump);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MarkerState state;
  state.onTheField = text.find("\"scene\": \"GameScene\"") != std::string::npos;
  std::smatch m;
  if (std::regex_search(text, m, std::regex("\"coin\": (-?[0-9]+)"))) state.coin = std::stol(m[1]);
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-bench-memory-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "shots");
  std::ofstream(dir / "field.txt") << fieldScript();
  if (!velmora::bench::importFieldSave(dir / "data")) {
    std::fprintf(stderr, "bench_field_memory: savetool import failed\n");
    return 1;
  }

  std::vector<std::string> args = {VELMORA_HOST_EXE, "--headless", "--fast", "--data-dir", (dir / "data").string(),
                                   "--screenshot-dir", (dir / "shots").string(), "--script", (dir / "field.txt").string()};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const pid_t pid = velmora::bench::launch(args, dir / "host.log");

  long atFirst = -1, atAll = -1;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (atFirst < 0 && fs::exists(dir / "shots" / kFirstMarker)) atFirst = peakOf(pid);
    if (atAll < 0 && fs::exists(dir / "shots" / kAllMarker)) atAll = peakOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && atFirst > 0 && atAll > 0;
  if (!ok) {
    std::fprintf(stderr, "bench_field_memory: the host run failed; its output is in %s\n", (dir / "host.log").c_str());
    return 1;
  }
  // The figures are of field play only when both moments found the field and the traces harvested.
  const long startCoin = readMarker(VELMORA_FIELD_SAVE).coin;
  const MarkerState first = readMarker(dir / "shots" / kFirstMarker), all = readMarker(dir / "shots" / kAllMarker);
  if (!first.onTheField || !all.onTheField || first.coin <= startCoin) {
    std::fprintf(stderr,
                 "bench_field_memory does not measure what it names: precondition failed: field play whose traces "
                 "harvest (%ld coins at the start; at %d s: %s, %ld coins; at %d s: %s)\n",
                 startCoin, kFirstSeconds, first.onTheField ? "field" : "not the field", first.coin, kAllSeconds,
                 all.onTheField ? "field" : "not the field");
    return 1;
  }
  std::printf("BENCH field_rss_mb %.1f MB\n", mb(atFirst));
  std::printf("BENCH field_rss_growth_mb %.1f MB\n", mb(atAll - atFirst));
  fs::remove_all(dir);
  return 0;
}
