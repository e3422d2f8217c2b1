// The generated content: every atlas parses and keeps its frames inside its sheet, every picture
// the screens ask for is where they look for it, the documented manifest matches what the
// generator wrote, the theme fonts are in place, and a second run gives the same bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/ContentCounts.h"
#include "engine/plist.h"
#include "engine/texture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kContent = VELMORA_CONTENT_DIR;
// The large plain pictures as drawn, which the content holds in pieces (tools/artgen/compact.h).
const fs::path kReference = VELMORA_CONTENT_DIR "-reference";

// Reads in binary mode, so no byte is changed on the way. A file that can't be opened gives an
// empty string, which the callers' size, signature or content checks then turn down.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PngSize {
  int width = 0, height = 0;
};

// Width and height from a PNG's header chunk; nothing when the file is not a PNG.
std::optional<PngSize> pngSize(const fs::path& p) {
  const std::string bytes = readAll(p);
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  // 24 bytes are the least that hold both sizes: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then 4 each for width and height at offsets 16 and 20.
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  // PNG stores numbers with the highest byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. The
  // casts to an unsigned byte keep values from 0x80 up from turning negative where char is signed.
  auto be32 = [&](std::size_t at) {
    return int((std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
               (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]));
  };
  return PngSize{be32(16), be32(20)};
}

// A frame's rectangle in its sheet, in pixels. The 64-bit fields let x + w and y + h be compared
// with the sheet's size without overflow for any size a sheet can have.
struct Frame {
  std::int64_t x, y, w, h;
};

// One parsed atlas: the sheet's path and its frames by name. Both the sheet's path and the frame
// names are relative to the content folder.
struct Atlas {
  std::string texture;
  std::map<std::string, Frame> frames;
};

// On a parse error it returns nothing and fills *error. A frame number that is absent becomes -1
// instead, which the atlas test's range checks then report under the frame's name.
std::optional<Atlas> readAtlas(const fs::path& plist, std::string* error) {
  const engine::PlistResult r = engine::parsePlist(readAll(plist), plist.string());
  if (!r.ok()) {
    *error = r.error;
    return std::nullopt;
  }
  Atlas a;
  a.texture = r.root["texture"].asString();
  for (const auto& [name, f] : r.root["frames"].asDict())
    a.frames[name] = {f["x"].asInt(-1), f["y"].asInt(-1), f["w"].asInt(-1), f["h"].asInt(-1)};
  return a;
}

std::vector<fs::path> atlasFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kContent / "csb2"))
    if (e.path().extension() == ".plist") out.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the tests visit the atlases in the same
  // order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// The picture paths of the manifest file the generator writes: path → (width, height).
std::map<std::string, PngSize> generatedManifest() {
  std::map<std::string, PngSize> out;
  std::istringstream in(readAll(kContent / "art-manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path, atlases;
    PngSize size;
    fields >> path >> size.width >> size.height >> atlases;
    // The length test comes first because size() - 4 would wrap around for a shorter path. Lines
    // whose first field does not end in ".png" are passed over, and a path listed twice keeps its
    // last size.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) out[path] = size;
  }
  return out;
}

// The order matters: the lookup test credits a frame to the first atlas that has it. The seed and
// clash frames are required in the main atlas too, so the clash and seed atlases have to stand
// before it for the checks on seed_04 and ef02 to hold.
const std::vector<std::string> kFieldAtlases = {
    "csb2/clash/CrashPlist.plist",   "csb2/seed/SeedPlist.plist", "csb2/main/MainPlist.plist",
    "csb2/common/CommonPlist.plist", "csb2/powerup/PowerupPlist.plist",
    "csb2/obj/s/ObjSPlist.plist",    "csb2/menu/MenuPlist.plist"};

// Fills one or two numbers into a path pattern: "csb2/obj/s/%02d.png" with 7 gives
// "csb2/obj/s/07.png". A pattern with one placeholder ignores b. The result is cut at 127
// characters.
std::string fmt(const char* pattern, int a, int b = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, a, b);
  return buffer;
}

TEST(ArtContent, EveryAtlasParsesAndKeepsItsFramesInsideItsSheet) {
  const std::vector<fs::path> atlases = atlasFiles();
  // Without a lower bound, an empty content folder would pass, since the loop below would have
  // nothing to check.
  ASSERT_GE(atlases.size(), kFieldAtlases.size());
  for (const fs::path& plist : atlases) {
    SCOPED_TRACE(plist.string());
    std::string error;
    const std::optional<Atlas> atlas = readAtlas(plist, &error);
    ASSERT_TRUE(atlas) << error;
    ASSERT_FALSE(atlas->texture.empty());
    const std::optional<PngSize> sheet = pngSize(kContent / atlas->texture);
    ASSERT_TRUE(sheet) << "sheet " << atlas->texture;
    ASSERT_FALSE(atlas->frames.empty());
    std::vector<std::pair<std::string, Frame>> seen;
    for (const auto& [name, f] : atlas->frames) {
      SCOPED_TRACE(name);
      EXPECT_GE(f.x, 0);
      EXPECT_GE(f.y, 0);
      EXPECT_GT(f.w, 0);
      EXPECT_GT(f.h, 0);
      EXPECT_LE(f.x + f.w, sheet->width);
      EXPECT_LE(f.y + f.h, sheet->height);
      // Each frame is compared with those before it, so each pair is checked once.
      for (const auto& [other, g] : seen) {
        // Two frames are apart when one ends at or before the other's start on either axis. Shared
        // edges are allowed: x = 0 with w = 10 is apart from x = 10, as 0 + 10 <= 10.
        const bool apart = f.x + f.w <= g.x || g.x + g.w <= f.x || f.y + f.h <= g.y || g.y + g.h <= f.y;
        EXPECT_TRUE(apart) << "overlaps " << other;
      }
      seen.emplace_back(name, f);
      // Each frame has the size of the loose picture of the same path.
      const std::optional<PngSize> loose = pngSize(kContent / name);
      ASSERT_TRUE(loose) << "no loose picture for the frame";
      EXPECT_EQ(loose->width, f.w);
      EXPECT_EQ(loose->height, f.h);
    }
  }
}

TEST(ArtContent, FieldAtlasesCarryThePicturesTheScreensLookUp) {
  std::map<std::string, std::string> frameAtlas;
  for (const std::string& path : kFieldAtlases) {
    std::string error;
    const std::optional<Atlas> atlas = readAtlas(kContent / path, &error);
    ASSERT_TRUE(atlas) << path << ": " << error;
    // emplace leaves an existing entry alone, so a name found in several atlases stays with the
    // first one in the list.
    for (const auto& [name, f] : atlas->frames) frameAtlas.emplace(name, path);
  }
  std::vector<std::string> wanted = {"csb2/obj/s/99.png",         "csb2/book/non_obj.png",
                                     "csb2/main/seedling_mad.png", "csb2/main/obj_before.png",
                                     "csb2/main/field_btn.png",    "csb2/common/finger_cursol.png",
                                     "csb2/common/left_cursol.png", "csb2/common/right_cursol.png",
                                     "csb2/common/money_icon_l.png", "csb2/menu/push_on_btn.png",
                                     "csb2/menu/push_off_btn.png"};
  for (int i = 1; i <= 3; ++i) wanted.push_back(fmt("csb2/clash/ef%02d.png", i));
  for (int kind = 1; kind <= content::kUnitKinds; ++kind) wanted.push_back(fmt("csb2/obj/s/%02d.png", kind));
  for (int seed = 1; seed <= content::kSeedKinds; ++seed)
    wanted.push_back(fmt("csb2/seed/seed_%02d.png", seed));
  for (int level = 1; level <= 10; ++level) {
    wanted.push_back(fmt("csb2/powerup/shine_%02d.png", level));
    wanted.push_back(fmt("csb2/powerup/water_%02d.png", level));
    wanted.push_back(fmt("csb2/powerup/mad_%02d.png", level));
  }
  for (int step = 0; step <= 3; ++step) {
    wanted.push_back(fmt("csb2/menu/sound%02d_btn_on.png", step));
    wanted.push_back(fmt("csb2/menu/sound%02d_btn_off.png", step));
  }
  for (const std::string& name : wanted) EXPECT_TRUE(frameAtlas.count(name)) << name;
  // The right atlas matters as well as the presence of the frame. A missing name makes operator[]
  // add an empty string, so the comparison fails in the ordinary way.
  EXPECT_EQ(frameAtlas["csb2/obj/s/07.png"], "csb2/obj/s/ObjSPlist.plist");
  EXPECT_EQ(frameAtlas["csb2/seed/seed_04.png"], "csb2/seed/SeedPlist.plist");
  EXPECT_EQ(frameAtlas["csb2/clash/ef02.png"], "csb2/clash/CrashPlist.plist");
}

TEST(ArtContent, MachineAndHouseFramesAreInTheMainAtlas) {
  // Those screens load only the main atlas.
  std::string error;
  const std::optional<Atlas> main = readAtlas(kContent / "csb2/main/MainPlist.plist", &error);
  ASSERT_TRUE(main) << error;
  // These names come from several folders because a frame keeps the path of its loose picture,
  // whichever sheet it is packed in.
  std::vector<std::string> wanted = {"csb2/main/field_btn.png", "csb2/common/finger_cursol.png",
                                     "csb2/menu/push_on_btn.png", "csb2/menu/push_off_btn.png"};
  for (int i = 1; i <= 3; ++i) wanted.push_back(fmt("csb2/clash/ef%02d.png", i));
  for (int seed = 1; seed <= content::kSeedKinds; ++seed)
    wanted.push_back(fmt("csb2/seed/seed_%02d.png", seed));
  for (const std::string& name : wanted) EXPECT_TRUE(main->frames.count(name)) << name;
}

TEST(ArtContent, LoosePicturesTheScreensLoadByFileExist) {
  std::vector<std::string> wanted = {"images/logo/picture_logo_brask.png", "csb2/title/info_btn.png",
                                     "csb2/main/house_btn.png",           "csb2/room/camera_btn.png",
                                     "csb2/room/gravity_btn_on.png",      "csb2/room/gravity_btn_off.png",
                                     "csb2/shop/furniture_tab_on.png"};
  for (int i = 1; i <= 7; ++i) wanted.push_back(fmt("csb2/common/wipe%02d.png", i));
  for (int kind = 1; kind <= content::kUnitKinds; ++kind) {
    wanted.push_back(fmt("csb2/obj/l/%02d.png", kind));
    // Each kind has a base picture and five numbered ones: kind 7 needs 07.png and 07_00.png to
    // 07_04.png.
    for (int frame = 0; frame <= 4; ++frame) wanted.push_back(fmt("csb2/obj/l/%02d_%02d.png", kind, frame));
  }
  // The withered kind is added on its own, since the loop above stops at the last ordinary kind.
  wanted.push_back(fmt("csb2/obj/l/%02d.png", content::kWitheredKind));
  for (int frame = 0; frame <= 4; ++frame)
    wanted.push_back(fmt("csb2/obj/l/%02d_%02d.png", content::kWitheredKind, frame));
  for (int level = 1; level <= 10; ++level)
    for (int damage = 1; damage <= 4; ++damage)
      wanted.push_back(fmt("csb2/seedobj/%02d_%02d.png", level, damage));
  for (int id = 1; id <= 50; ++id) {
    wanted.push_back(fmt("csb2/room_obj/l/%02d.png", id));
    wanted.push_back(fmt("csb2/room_obj/s/%02d.png", id));
  }
  for (const char* tab : {"floor", "wall", "box", "goods", "table"})
    for (const char* state : {"on", "off"})
      wanted.push_back(std::string("csb2/shop/shoptab_") + tab + "_" + state + ".png");
  // Reading the size asks for more than existence: an empty file or one without a PNG header fails
  // too.
  for (const std::string& path : wanted) EXPECT_TRUE(pngSize(kContent / path)) << path;
}

// A decoded picture, four bytes per pixel, row after row. In a picture 640 wide, the alpha of (2,
// 1) is at (640 + 2) * 4 + 3 = 2571. alpha() does no range check, so callers keep x and y inside
// the picture.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint8_t alpha(int x, int y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// A failed decode is recorded as a test failure but does not stop the caller, as gtest's ASSERT
// macros can't be used in a function that returns a value. Callers therefore check the size before
// they go through pixels.
Pixels decode(const std::string& path, const fs::path& folder = kContent) {
  Pixels p;
  EXPECT_TRUE(engine::decodePng((folder / path).string(), p.width, p.height, p.rgba)) << path;
  return p;
}

const char* const kPicturesInPieces[] = {
    "csb2/main/bg.png",       "csb2/main/tap_bg.png",      "csb2/room/room_bg.png",
    "csb2/overlay/ad_bg.png", "csb2/overlay/video_bg.png", "csb2/common/wipe01.png",
    "csb2/common/wipe02.png", "csb2/common/wipe03.png",    "csb2/common/wipe04.png",
    "csb2/common/wipe05.png", "csb2/common/wipe06.png",    "csb2/common/wipe07.png"};

// Each large plain picture is stored in pieces that keep under a third of the pixels it draws,
// and put together (as a GPU filters them, at one pixel per pixel) they are its full-size form,
// pixel for pixel.
TEST(ArtContent, LargePlainPicturesAreStoredInPiecesThatMakeThemWhole) {
  // Pictures made from files start in the autorelease pool, which no frame drains here.
  struct DrainAtTheEnd {
    ~DrainAtTheEnd() { engine::AutoreleasePool::current().drain(); }
  } drain;
  // The drain object was declared before this loop, so its destructor runs after each `stored` has
  // let go of its texture, and also when an ASSERT leaves the test early.
  for (const char* path : kPicturesInPieces) {
    SCOPED_TRACE(path);
    engine::RefPtr<engine::Texture> stored(engine::Texture::createFromFile(path, (kContent / path).string()));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->isStoredInPieces());
    const Pixels full = decode(path, kReference);
    ASSERT_EQ(stored->getContentSize(), engine::Size(float(full.width), float(full.height)));
    // Multiplying the stored side by 3 avoids a rounded division. For a wipe of 640 x 1386 =
    // 887,040 pixels, the pieces must hold fewer than 295,680.
    EXPECT_LT(std::size_t(stored->getPixelsWide()) * stored->getPixelsHigh() * 3,
              std::size_t(full.width) * full.height);
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(engine::composePicture(*stored, whole));
    ASSERT_EQ(whole.size(), full.rgba.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); i += 4) {
      // Where nothing is drawn the colour does not count.
      const bool clear = whole[i + 3] == 0 && full.rgba[i + 3] == 0;
      // The comparison adds 0 or 1 for each pixel, so the failure message tells how many pixels
      // differ. A pixel that is clear in just one of the two pictures is still compared.
      differing += !clear && !std::equal(&whole[i], &whole[i] + 4, &full.rgba[i]);
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST(ArtContent, WipesCloseFromOpenToCoveringTheScreen) {
  std::size_t previousOpaque = 0;
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    const Pixels wipe = decode(fmt("csb2/common/wipe%02d.png", i), kReference);
    ASSERT_EQ(wipe.width, 640);
    ASSERT_EQ(wipe.height, 1386);
    std::size_t opaque = 0;
    // Only full alpha counts, so half-transparent pixels at the edge of the opening are not taken
    // as covered.
    for (int y = 0; y < wipe.height; ++y)
      for (int x = 0; x < wipe.width; ++x) opaque += wipe.alpha(x, y) == 255;
    if (i == 1) {
      EXPECT_EQ(opaque, 0u);  // fully open
    } else {
      // Strictly more than the picture before: picture 2 must cover at least one pixel, because
      // picture 1 covers none.
      EXPECT_GT(opaque, previousOpaque);
    }
    // The centre stays open until the last picture.
    if (i < 7) {
      // (320, 693) is the middle of 640 x 1386.
      EXPECT_EQ(wipe.alpha(320, 693), 0);
    }
    previousOpaque = opaque;
  }
  EXPECT_EQ(previousOpaque, std::size_t(640) * 1386);  // 07 covers every pixel
}

// The logo's subtitle stands apart from the plate above it: between the subtitle's top and the
// plate's outline lie rows with nothing drawn, across the subtitle's width.
TEST(ArtContent, TheLogosSubtitleKeepsClearOfItsPlate) {
  const Pixels logo = decode("csb2/title/title_logo.png");
  ASSERT_GT(logo.height, 0);
  // Looks at the 240 columns around the middle only, so anything drawn further out to the sides
  // does not count as ink in a row.
  auto rowHasInk = [&logo](int y) {
    for (int x = logo.width / 2 - 120; x < logo.width / 2 + 120; ++x)
      if (logo.alpha(x, y) > 0) return true;
    return false;
  };
  // One y climbs from the bottom row through four zones in turn: clear rows, the subtitle, the gap
  // and the plate. Each loop starts where the one before it stopped, so their order can't change.
  // The test y > 0 keeps them all inside the picture.
  int y = logo.height - 1;
  while (y > 0 && !rowHasInk(y)) --y;  // up to the subtitle's bottom
  const int bottom = y;
  while (y > 0 && rowHasInk(y)) --y;   // through the subtitle
  // A subtitle that touches the plate runs on into it: its rows would reach far above a line of text.
  EXPECT_LT(bottom - y, 50) << "the subtitle runs into the plate";
  int gap = 0;
  while (y > 0 && !rowHasInk(y)) --y, ++gap;
  // If y reached 0, the scan ran to the top without meeting a plate, and the gap it counted would
  // mean nothing.
  ASSERT_GT(y, 0) << "the plate is above the subtitle";
  EXPECT_GE(gap, 6) << "rows between the subtitle and the plate";
}

TEST(ArtContent, EveryUnitKindLooksDifferentFromEveryOther) {
  std::vector<std::pair<int, Pixels>> kinds;
  for (int kind = 1; kind <= content::kUnitKinds; ++kind)
    kinds.emplace_back(kind, decode(fmt("csb2/obj/s/%02d.png", kind)));
  kinds.emplace_back(content::kWitheredKind, decode(fmt("csb2/obj/s/%02d.png", content::kWitheredKind)));
  for (std::size_t a = 0; a < kinds.size(); ++a)
    for (std::size_t b = a + 1; b < kinds.size(); ++b) {
      const Pixels& p = kinds[a].second;
      const Pixels& q = kinds[b].second;
      // The loop below uses one index for both pictures, so they have to be of equal size.
      ASSERT_EQ(p.rgba.size(), q.rgba.size());
      // Share of pixels whose colour differs clearly (more than 48 in some channel).
      std::size_t differing = 0;
      for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        int worst = 0;
        // Alpha is compared like the colours, so a different outline counts as a difference too.
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(p.rgba[i + c]) - int(q.rgba[i + c])));
        differing += worst > 48;
      }
      // Whole numbers in place of a percentage: size / 4 is the pixel count, so a picture of 100 x
      // 100 needs differing * 100 > 30,000, that is, more than 300 pixels.
      EXPECT_GT(differing * 100, p.rgba.size() / 4 * 3)
          << "kinds " << kinds[a].first << " and " << kinds[b].first << " differ in under 3% of pixels";
    }
}

TEST(ArtContent, DocumentedManifestMatchesTheGeneratedPictures) {
  const std::map<std::string, PngSize> generated = generatedManifest();
  ASSERT_FALSE(generated.empty());
  // The manifest table in docs/art.md: rows "| `path` | WxH | atlas |".
  const std::string doc = readAll(fs::path(VELMORA_DOCS_DIR) / "art.md");
  // Captures the path between the backquotes, the width and the height. It asks for the bar after
  // the size but does not read the atlas column.
  const std::regex row(R"(\|\s*`([^`]+\.png)`\s*\|\s*(\d+)\s*x\s*(\d+)\s*\|)");
  std::map<std::string, PngSize> documented;
  for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it)
    documented[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
  // A change in the table's layout could make the pattern match nothing; this check keeps the loop
  // over the rows from passing on an empty list.
  ASSERT_FALSE(documented.empty());
  // The check goes both ways: a documented picture must exist at its documented size, and below, a
  // generated one must have a row.
  for (const auto& [path, size] : documented) {
    SCOPED_TRACE(path);
    // A picture stored in pieces is documented at the size it is drawn.
    engine::PictureForm actual;
    ASSERT_TRUE(engine::readPictureForm((kContent / path).string(), actual))
        << "documented but not generated";
    EXPECT_EQ(actual.drawnWidth, size.width);
    EXPECT_EQ(actual.drawnHeight, size.height);
  }
  for (const auto& [path, size] : generated) EXPECT_TRUE(documented.count(path)) << "undocumented " << path;
}

TEST(ArtContent, ThemeFontsAreTrueTypeFiles) {
  std::set<std::string> contents;
  for (const char* name : {"KurokaneStd-EB.ttf", "RoGSanSrfStd-Bd.ttf", "ComicReggaeStd-B.ttf"}) {
    const std::string bytes = readAll(kContent / "fonts" / name);
    ASSERT_GE(bytes.size(), 4u) << name;
    // The length is given because the literal starts with a zero byte; without it the string would
    // end there and be empty.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x01\x00\x00", 4)) << name;
    // The set keeps equal contents once, so its size tells how many different files there are.
    contents.insert(bytes);
  }
  EXPECT_EQ(contents.size(), 1u);  // one face answers all three paths
}

TEST(ArtContent, GeneratorGivesTheSameBytesOnASecondRun) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder. Removing the folder first clears what an earlier run with the same id may have left.
  const fs::path out = fs::temp_directory_path() / ("velmora-artgen-" + std::to_string(::getpid()));
  fs::remove_all(out);
  // The quotes keep a path with spaces together as one argument of the shell command.
  const std::string command = std::string("\"") + VELMORA_ARTGEN + "\" \"" + out.string() + "\" \"" +
                              VELMORA_ART_FONT + "\"";
  const int status = std::system(command.c_str());
  // The exit status has a meaning only when the process ended by itself, so WIFEXITED is asked
  // first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), out);
    // A file that the content folder lacks reads as empty, so it shows up as a difference as soon
    // as the new one has any bytes.
    EXPECT_EQ(readAll(e.path()), readAll(kContent / rel)) << rel.string();
    ++compared;
  }
  // A generator that reports success but writes no files would otherwise pass.
  EXPECT_GT(compared, 0);
  fs::remove_all(out);
}

}  // namespace
