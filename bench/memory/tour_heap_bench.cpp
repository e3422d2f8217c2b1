// The game's own heap after a tour of its screens: the host plays headless at 720 x 1280 on its
// virtual clock (fast), without the JVM and drawing with the upload-only renderer (pictures are
// decoded and handed over as to a GPU that keeps no copy, so no GL driver's memory is counted): the
// title, the server chain, the field from docs/screens/field-save.json, the machine, the book, the
// shop and the house, then back to the field, where it rests past the pictures' grace. The host
// samples mallinfo2 after every frame. Prints
//   BENCH tour_own_heap_mb <heap in use at rest on the field> MB
//   BENCH tour_own_heap_peak_mb <largest heap in use during the tour> MB
// (1 MB = 2^20 bytes). Extra arguments go to the host.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_child.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 720, kHeight = 1280;

// The script: each screen in turn, a dump on each, then the field at rest.
std::string tourScript() {
  // The interstitial's close button is in the top right corner of the design space (fixed width 640).
  const float designHeight = 640.0f * kHeight / kWidth;
  std::ostringstream s;
  s << "wait 7\ntouch 320 400\nwait 5\ntouch 588 " << int(designHeight - 52) << "\nwait 1\n"
    << "dump field.json\n"
    << "touch FooterNode/Button_Move\nwait 7\ndump machine.json\n"
    << "touch FooterNode/Button_Move\nwait 3\n"
    << "touch Button_Book\nwait 1.5\ndump book.json\n"
    << "touch BookNode/Sprite_Bg/Button_Close\nwait 1\n"
    << "touch Button_Shop\nwait 1\ntouch ShopNode/Button_Chest\nwait 1\ndump shop.json\n"
    << "touch ShopNode/Sprite_Win/Button_Close\nwait 1\n"
    << "touch Button_House\nwait 4\ndump house.json\n"
    << "touch Button_Field\nwait 15\ndump rest.json\nquit\n";
  return s.str();
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool sceneIs(const std::string& dump, const std::string& scene) {
  return dump.find("\"scene\": \"" + scene + "\"") != std::string::npos;
}

double figure(const std::string& dump, const char* name) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex(std::string("\"") + name + "\":\\s*([0-9.]+)"))) return -1;
  return std::stod(m[1]);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-bench-heap-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "out");
  std::ofstream(dir / "tour.txt") << tourScript();
  if (!velmora::bench::importFieldSave(dir / "data")) {
    std::fprintf(stderr, "bench_tour_heap: savetool import failed\n");
    return 1;
  }
  std::vector<std::string> args = {VELMORA_HOST_EXE,   "--headless",
                                   "--fast",           "--no-java",
                                   "--upload-only",    "--measure-heap",
                                   "--size",           std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                   "--data-dir",       (dir / "data").string(),
                                   "--screenshot-dir", (dir / "out").string(),
                                   "--script",         (dir / "tour.txt").string()};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const pid_t pid = velmora::bench::launch(args, dir / "host.log");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_tour_heap: the host run failed; its output is in %s\n",
                 (dir / "host.log").c_str());
    return 1;
  }
  // The figures are of the tour only when every screen was reached.
  const std::string field = readText(dir / "out" / "field.json"),
                    machine = readText(dir / "out" / "machine.json"),
                    book = readText(dir / "out" / "book.json"), shop = readText(dir / "out" / "shop.json"),
                    house = readText(dir / "out" / "house.json"), rest = readText(dir / "out" / "rest.json");
  const bool toured = sceneIs(field, "GameScene") && sceneIs(machine, "TapScene") &&
                      book.find("BookNode") != std::string::npos &&
                      shop.find("ShopNode") != std::string::npos && sceneIs(house, "RoomScene") &&
                      sceneIs(rest, "GameScene");
  const double atRest = figure(rest, "inUseMiB"), peak = figure(rest, "peakMiB");
  const bool decoded = figure(rest, "pictureUploads") >= 100;  // the screens' pictures were handed over
  if (!toured || !decoded || atRest <= 0 || peak <= 0) {
    std::fprintf(
        stderr,
        "bench_tour_heap does not measure what it names: precondition failed: the field, the machine, "
        "the book, the shop, the house and the field again, each reached and its pictures handed over, and "
        "the heap "
        "sampled (see %s)\n",
        dir.c_str());
    return 1;
  }
  std::printf("BENCH tour_own_heap_mb %.1f MB\n", atRest);
  std::printf("BENCH tour_own_heap_peak_mb %.1f MB\n", peak);
  fs::remove_all(dir);
  return 0;
}
