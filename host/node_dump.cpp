/*
 * Turns a scene into a compact JSON array by walking its tree once and appending one object per
 * node to a rapidjson document. The walk carries the path and the visibility down from parent to
 * child, while the details of each node depend on its dynamic type. All strings and objects live
 * in the document's allocator, so the document must outlive the writer that fills it.
 */
#include "node_dump.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <map>

#include "engine/button.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "engine/text_field.h"
#include "state_dump.h"

namespace host {

namespace {

using Allocator = rapidjson::Document::AllocatorType;

// Design points to two decimals: enough to place a touch, short enough to read.
double rounded(float v) { return std::round(double(v) * 100) / 100; }

class NodeWriter {
 public:
  // Inverts the cache's name-to-frame table, because a node gives only a frame pointer. The
  // pointers serve as keys alone; when two names share a frame, the one visited last wins.
  NodeWriter(rapidjson::Value& out, Allocator& a) : out_(out), a_(a) {
    for (const auto& [name, frame] : engine::SpriteFrameCache::instance().frames()) frameNames_[frame.get()] = name;
  }

  // Adds each child before descending into it, which gives the depth-first order. An unnamed third
  // child of "menu" gets the path "menu/#2". Siblings with the same name get the same path.
  void walk(const engine::Node& parent, const std::string& parentPath, bool parentVisible) {
    const auto& children = parent.getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
      const engine::Node& node = *children[i];
      const std::string segment = node.getName().empty() ? "#" + std::to_string(i) : node.getName();
      const std::string path = parentPath.empty() ? segment : parentPath + "/" + segment;
      const bool visible = parentVisible && node.isVisible();
      add(node, path, visible);
      walk(node, path, visible);
    }
  }

 private:
  void add(const engine::Node& node, const std::string& path, bool visible) {
    rapidjson::Value item(rapidjson::kObjectType);
    // Passing the allocator makes rapidjson copy the characters; without it the value would point
    // into strings that die before the document is written.
    item.AddMember("path", rapidjson::Value(path.c_str(), a_), a_);
    item.AddMember("type", rapidjson::Value(className(&node).c_str(), a_), a_);
    // The box starts as (0, 0) to the content size in the node's own space; a rotated node
    // therefore reports the larger upright rectangle around it.
    const engine::Rect box =
        node.getNodeToWorldTransform().applyToRect(engine::Rect({0, 0}, node.getContentSize()));
    item.AddMember("x", rounded(box.origin.x), a_);
    item.AddMember("y", rounded(box.origin.y), a_);
    item.AddMember("width", rounded(box.size.width), a_);
    item.AddMember("height", rounded(box.size.height), a_);
    item.AddMember("visible", visible, a_);
    item.AddMember("opacity", int(node.getDisplayedOpacity()), a_);
    addPicture(item, node);
    if (const auto* label = dynamic_cast<const engine::Label*>(&node))
      item.AddMember("text", rapidjson::Value(label->getString().c_str(), a_), a_);
    if (const auto* field = dynamic_cast<const engine::TextField*>(&node)) addTextField(item, *field);
    // PushBack moves the object into the array and leaves item null, so every member has to be
    // added before this.
    out_.PushBack(item, a_);
  }

  // What the field shows, never more: a secure field's text is left out (its label, a child, shows
  // only bullets).
  void addTextField(rapidjson::Value& item, const engine::TextField& field) {
    if (!field.isSecure()) {
      item.AddMember("text", rapidjson::Value(field.getString().c_str(), a_), a_);
      item.AddMember("composition", rapidjson::Value(field.getComposition().c_str(), a_), a_);
    }
    item.AddMember("length", field.getLength(), a_);
    item.AddMember("secure", field.isSecure(), a_);
    item.AddMember("editing", field.isEditing(), a_);
  }

  // Writes "frame" or "picture", never both, and neither when the node has no picture. A button is
  // described by its normal picture, whatever state it is in.
  void addPicture(rapidjson::Value& item, const engine::Node& node) {
    const engine::SpriteFrame* frame = nullptr;
    const engine::Texture* texture = nullptr;
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
      frame = sprite->getSpriteFrame();
      texture = sprite->getTexture();
    } else if (const auto* button = dynamic_cast<const engine::Button*>(&node)) {
      frame = button->getNormalPicture();
    }
    if (frame) {
      if (auto it = frameNames_.find(frame); it != frameNames_.end()) {
        item.AddMember("frame", rapidjson::Value(it->second.c_str(), a_), a_);
        return;
      }
      // A frame the cache does not name falls back to the key of its texture.
      texture = frame->getTexture();
    }
    if (texture) item.AddMember("picture", rapidjson::Value(texture->getKey().c_str(), a_), a_);
  }

  rapidjson::Value& out_;
  Allocator& a_;
  std::map<const engine::SpriteFrame*, std::string> frameNames_;
};

}  // namespace

std::string sceneNodesJson(const engine::Node* scene) {
  rapidjson::Document doc(rapidjson::kArrayType);
  // The document itself is the output array. Starting from the scene's own visibility makes every
  // node of a hidden scene report as not visible.
  if (scene) NodeWriter(doc, doc.GetAllocator()).walk(*scene, "", scene->isVisible());
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  doc.Accept(writer);
  return out.GetString();
}

}  // namespace host
