/*
 * Walks the content folders and reports faults in property lists and layouts without filling the
 * engine's caches. Property lists go first, because their good atlas frames are collected by name
 * and the layout pass accepts a picture that is either such a frame or a readable PNG file. A
 * fault ends at most the check of its own file, so one run gathers problems from the whole tree.
 */
#include "engine/content_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "content/layout_format.h"
#include "engine/atlas.h"
#include "engine/plist.h"
#include "engine/texture.h"

namespace engine {

namespace fs = std::filesystem;
using detail::NodeDesc;

namespace {

struct ContentFile {
  fs::path full;
  std::string relative;
};

std::vector<ContentFile> listFiles(const std::vector<std::string>& dirs, const std::string& extension) {
  std::vector<ContentFile> files;
  for (const auto& dir : dirs) {
    // With error codes nothing is thrown for a missing or unreadable folder; its walk just ends.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == extension)
        files.push_back({it->path(), fs::relative(it->path(), dir, ec).generic_string()});
    }
  }
  // Directory order varies between systems; sorting keeps the report stable.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
  return files;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Checker {
 public:
  explicit Checker(const ContentCheckOptions& options) : options_(options) {}

  ContentReport run() {
    for (const auto& f : listFiles(options_.contentDirs, ".plist")) checkPlist(f);
    for (const auto& f : listFiles(options_.contentDirs, ".csb")) checkLayout(f);
    // Moves the report out, so a Checker serves a single run.
    return std::move(report_);
  }

 private:
  // Messages of the parsers name the file; the report names it once, in its own field.
  void problem(const std::string& file, std::string message) {
    const std::string named = file + ": ";
    // The limit of 8 leaves room for a short lead-in. In "atlas ui/a.plist: no frames" the name is
    // found at 6, and everything up to "no frames" is cut. A name further into the message stays.
    if (const auto at = message.find(named); at != std::string::npos && at < 8) message.erase(0, at + named.size());
    report_.problems.push_back({file, std::move(message)});
  }

  // The first folder holding `relative`, like the run-time search.
  std::string locate(const std::string& relative) const {
    // An empty result means not found, and a path that is not plain and relative counts as that
    // too.
    if (!isSafeContentPath(relative)) return "";
    for (const auto& dir : options_.contentDirs) {
      std::error_code ec;
      const fs::path p = fs::path(dir) / relative;
      if (fs::is_regular_file(p, ec)) return p.string();
    }
    return "";
  }

  bool pictureExists(const std::string& picture) const {
    // Atlas frame names are tried before files, so a frame needs no file of its own name.
    if (frames_.count(picture)) return true;
    int w = 0, h = 0;
    const std::string full = locate(picture);
    return !full.empty() && readPngSize(full, w, h);
  }

  void checkPlist(const ContentFile& f) {
    ++report_.propertyLists;
    // The relative path is passed as the origin, so that problem() can recognise it in parser
    // messages and strip it.
    const PlistResult plist = parsePlist(readText(f.full), f.relative);
    if (!plist.ok()) {
      problem(f.relative, plist.error);
      return;
    }
    // Property lists need not be atlases; one lacking either key is checked only for parsing.
    if (plist.root["texture"].isNone() || plist.root["frames"].isNone()) return;
    ++report_.atlases;
    AtlasInfo atlas;
    std::string error;
    if (!parseAtlas(plist.root, f.relative, atlas, error)) {
      problem(f.relative, error);
      return;
    }
    int w = 0, h = 0;
    const std::string sheet = locate(atlas.sheet);
    if (sheet.empty() || !readPngSize(sheet, w, h)) {
      problem(f.relative, "atlas sheet " + atlas.sheet + " not found or not a PNG");
      return;
    }
    for (const auto& frame : atlas.frames) {
      // A frame outside its sheet is kept out of frames_, so a layout that uses it is reported as
      // well unless the name is found elsewhere.
      if (frame.rect.maxX() > float(w) || frame.rect.maxY() > float(h))
        problem(f.relative, "frame " + frame.name + " lies outside the sheet " + atlas.sheet);
      else
        frames_.insert(frame.name);
    }
  }

  void checkLayout(const ContentFile& f) {
    ++report_.layouts;
    detail::LayoutDoc doc;
    std::string error;
    if (!detail::parseLayout(readText(f.full), f.relative, doc, error)) {
      problem(f.relative, error);
      return;
    }
    checkNode(f.relative, doc.root);
    if (doc.timeline) checkTimeline(f.relative, doc);
  }

  void checkNode(const std::string& file, const NodeDesc& n) {
    const std::string where = (n.path.empty() ? std::string("root") : n.path) + ": ";
    for (const std::string* picture : {&n.picture, &n.pressed, &n.disabled})
      if (!picture->empty() && !pictureExists(*picture)) problem(file, where + "missing picture " + *picture);
    if (n.type == "text" || n.type == "label" || n.type == "textfield") {
      // Text and text fields fall back on the default font, but a label has to name its own.
      const std::string font = n.font.empty() && n.type != "label" ? options_.defaultFont : n.font;
      if (font.empty()) problem(file, where + "text names no font and no default font is set");
      else if (locate(font).empty()) problem(file, where + "missing font " + font);
    }
    for (const auto& c : n.children) checkNode(file, c);
  }

  void checkTimeline(const std::string& file, const detail::LayoutDoc& doc) {
    const TimelineData& t = *doc.timeline;
    std::set<std::string> names;
    // Each repeat is reported, so a name used three times gives two problems.
    for (const auto& a : t.animations)
      if (!names.insert(a.name).second) problem(file, "timeline: animation " + a.name + " appears twice");
    for (const auto& track : t.tracks) {
      if (!detail::findDesc(doc.root, track.nodePath)) {
        problem(file, "timeline: a track names the missing node " + track.nodePath);
        // Without its node the track's keyframes are not looked at, which leaves one problem for
        // the track.
        continue;
      }
      // The other properties name no picture to look for.
      if (track.property != TimelineProperty::Picture) continue;
      for (const auto& k : track.keyframes)
        if (!pictureExists(k.picture))
          problem(file, "timeline: frame " + std::to_string(k.frame) + " of " + track.nodePath +
                            " shows the missing picture " + k.picture);
    }
    for (const auto& e : t.events)
      if (!detail::findDesc(doc.root, e.nodePath))
        problem(file, "timeline: event " + e.name + " names the missing node " + e.nodePath);
  }

  // Held by reference, so the options must outlive the Checker.
  const ContentCheckOptions& options_;
  ContentReport report_;
  // Frames that fit their sheets, gathered from all atlases by checkPlist and read by
  // pictureExists.
  std::set<std::string> frames_;
};

}  // namespace

ContentReport checkContent(const ContentCheckOptions& options) { return Checker(options).run(); }

}  // namespace engine
