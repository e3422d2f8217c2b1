// The layout file's contents as plain descriptions, before any node exists. The reader builds
// nodes from them; the content checker checks them without a scene.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/label.h"
#include "engine/layout.h"
#include "engine/text_input.h"
#include "engine/timeline.h"

namespace engine::detail {

struct NodeDesc {
  std::string type = "node";
  std::string name;
  std::string path;  // name path from the root, for messages ("Sprite_Bg/Sprite_Mad_21")
  int tag = Node::kInvalidTag;
  std::optional<LayoutValue> x, y, width, height;
  std::optional<Vec2> anchor;
  Vec2 scale{1, 1};
  float rotation = 0;
  bool visible = true;
  int opacity = 255;
  std::optional<Color3B> color;
  int z = 0;
  std::string picture, pressed, disabled;  // sprite picture / button pictures
  bool flipX = false, flipY = false, additive = false;
  bool touchEnabled = true, enabled = true;
  // text and label
  std::string text, font;
  float fontSize = 20;
  Color4B textColor{255, 255, 255, 255};
  bool textColorSet = false;  // a text field keeps its own colour unless the file gives one
  int outlineWidth = 0;
  Color4B outlineColor{0, 0, 0, 255};
  TextAlignment align = TextAlignment::Left;
  float lineWidth = 0;  // wrap width in points; 0: break at "\n" only
  // text field
  std::string placeholder;
  std::optional<Color4B> placeholderColor;
  int maxLength = 0;
  bool secure = false, uppercase = false;
  KeyboardKind keyboard = KeyboardKind::Text;
  // panel
  bool clip = false;
  Color4B background{0, 0, 0, 0};
  std::vector<NodeDesc> children;
};

struct LayoutDoc {
  NodeDesc root;
  std::shared_ptr<TimelineData> timeline;  // null when the file has none
};

// Parses layout JSON; `file` names it in the error. All paths inside are checked to be plain
// relative paths.
bool parseLayout(const std::string& json, const std::string& file, LayoutDoc& out, std::string& error);
// Reads the file through the search paths and parses it.
bool readLayoutFile(const std::string& path, LayoutDoc& out, std::string& error);

// The description at a name path below root ("" is root); nullptr when missing.
const NodeDesc* findDesc(const NodeDesc& root, const std::string& path);

}  // namespace engine::detail
