// Collects the generated pictures: writes each as a loose PNG, packs the atlas frames into their
// sheets, and writes the manifest and the contact sheet once every picture is in.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

namespace artgen {

// An atlas: its property list and sheet, both paths from the content root.
struct AtlasInfo {
  std::string plist;
  std::string sheet;
};

class Registry {
 public:
  explicit Registry(std::string outDir);

  void defineAtlas(const std::string& id, AtlasInfo info);
  // Takes a finished picture. `atlases` are the ids of the atlases that carry it as a frame
  // (empty for a picture used only as a loose file). Every picture is also written loose, so a
  // screen that asks for the file before its atlas is loaded still finds it.
  void add(const std::string& path, std::unique_ptr<Canvas> picture,
           const std::vector<std::string>& atlases = {});
  // Takes a large plain picture (a full-screen background or wipe frame) and writes it in its
  // compact form (compact.h) under its path, so it costs a small part of its drawn size in
  // memory; the manifest names its drawn size. With a reference folder set, the picture is also
  // written there as drawn, for the tests that compare the two forms on screen.
  void addCompact(const std::string& path, std::unique_ptr<Canvas> picture);
  void setReferenceDir(std::string dir) { referenceDir_ = std::move(dir); }
  // Packs and writes the atlases, the manifest files and the contact sheet. False on a write error.
  bool finish();
  bool ok() const { return ok_; }

 private:
  struct Entry {
    std::string path;
    int width, height;
    std::vector<std::string> atlases;
    cairo_surface_t* thumbnail;
  };
  struct Frame {
    std::string path;
    cairo_surface_t* surface;
    int x = 0, y = 0;
  };

  bool writePng(cairo_surface_t* surface, const std::string& path);
  bool writeFile(const std::string& dir, const std::string& path, const std::string& bytes);
  bool writeAtlas(const std::string& id, std::vector<Frame>& frames);
  bool writeManifest();
  bool writeContactSheet();

  std::string outDir_;
  std::string referenceDir_;
  std::map<std::string, AtlasInfo> atlasInfo_;
  std::map<std::string, std::vector<Frame>> atlasFrames_;
  std::vector<Entry> entries_;
  bool ok_ = true;
};

}  // namespace artgen
