// Layout files: node trees (and their timelines) read from our JSON layout format.
//
// The format is described in docs/content-formats.md. LayoutReader::createNode builds the tree;
// any fault (unreadable file, bad JSON, unknown key or node type, missing picture or font) gives
// nullptr and one log line naming the file and the node's name path. createTimeline reads the same
// file's timeline, to be run on the root node the other call returned.
//
// Positions and sizes may be given in percent of the parent's content size. Layout::apply re-places
// such nodes below a root; plain and layer nodes made by the reader do it by themselves whenever
// their own content size changes, so `root->setContentSize(visibleSize)` is enough for them.
#pragma once

#include <optional>
#include <string>

#include "engine/node.h"
#include "engine/timeline.h"

namespace engine {

// One coordinate or extent: points, or percent of the parent's matching extent.
struct LayoutValue {
  float value = 0;
  bool percent = false;
  float resolve(float parentExtent) const { return percent ? parentExtent * value / 100 : value; }
};

// The placement rules of one node (attached with Node::setLayoutData); only the percent ones are
// re-applied.
class LayoutRule : public Ref {
 public:
  bool init() { return true; }
  std::optional<LayoutValue> x, y, width, height;
  bool hasPercent() const;
};

class Layout {
 public:
  // Re-places every percent-positioned or percent-sized node below `root` (not root itself), from
  // the top down, so that nested percent sizes follow.
  static void apply(Node* root);
};

// A plain grouping node of a layout file ("node" and "layer"): re-lays its children when its own
// content size changes.
class LayoutNode : public Node {
 public:
  static LayoutNode* create();

 protected:
  void onContentSizeChanged() override;
};

class LayoutReader {
 public:
  // The layout at `path` (search paths apply); nullptr and a log line on any fault. The caller
  // owns the (autoreleased) node like any create().
  static Node* createNode(const std::string& path);
  // The timeline of the layout at `path`; nullptr and a log line when the file cannot be read or
  // has no timeline.
  static Timeline* createTimeline(const std::string& path);
};

}  // namespace engine
