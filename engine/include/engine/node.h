// The scene graph's node.
//
// A node has a position in its parent's space, an anchor point (0..1 of its content size) that the
// position refers to, scale, skew and rotation (degrees, clockwise), visibility, opacity and colour
// that cascade to children, a tag and a name, and a local z order that keeps its children in draw
// order (lower first; equal values keep the order of insertion). A node draws after the others when
// its global z order is not 0.
//
// Lifecycle: onEnter when it joins a running scene, onEnterTransitionDidFinish when the scene's
// entrance has ended, onExitTransitionDidStart and onExit when it leaves. While it is not running its
// actions and schedules are paused. cleanup() stops them for good.
//
// Parents own their children (a reference each). All of it runs on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Action;
class Renderer;
struct RenderState;

enum class BlendMode { Normal, Additive };

class Node : public Ref {
 public:
  static Node* create();
  Node();
  ~Node() override;
  virtual bool init() { return true; }

  // --- geometry -----------------------------------------------------------------------------
  void setPosition(Vec2 p);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  Vec2 getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

  void setAnchorPoint(Vec2 anchor);
  Vec2 getAnchorPoint() const { return anchor_; }
  Vec2 getAnchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
  // When set (layers and scenes), the anchor is not subtracted: position is the bottom-left corner.
  void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

  void setContentSize(Size size);
  Size getContentSize() const { return size_; }

  void setScale(float s) { setScaleX(s); setScaleY(s); }
  void setScaleX(float s);
  void setScaleY(float s);
  // The x scale; callers that use uniform scales read this one.
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }

  void setRotation(float degrees);
  float getRotation() const { return rotation_; }
  void setSkewX(float degrees);
  void setSkewY(float degrees);
  float getSkewX() const { return skewX_; }
  float getSkewY() const { return skewY_; }

  // --- appearance ---------------------------------------------------------------------------
  void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }
  void setOpacity(std::uint8_t opacity);
  std::uint8_t getOpacity() const { return opacity_; }
  std::uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
  void setColor(Color3B color);
  Color3B getColor() const { return color_; }
  Color3B getDisplayedColor() const { return displayedColor_; }
  void setCascadeOpacityEnabled(bool on);
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  void setCascadeColorEnabled(bool on);
  bool isCascadeColorEnabled() const { return cascadeColor_; }
  // Recomputes displayed values from the parent's (called when an ancestor changes).
  void updateDisplayedOpacity(std::uint8_t parentOpacity);
  void updateDisplayedColor(Color3B parentColor);

  // --- identity -----------------------------------------------------------------------------
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& getName() const { return name_; }
  static constexpr int kInvalidTag = -1;

  // --- tree ---------------------------------------------------------------------------------
  void addChild(Node* child);
  void addChild(Node* child, int localZOrder);
  void addChild(Node* child, int localZOrder, int tag);
  void addChild(Node* child, int localZOrder, const std::string& name);
  Node* getChildByTag(int tag) const;
  Node* getChildByName(std::string_view name) const;
  // Follows a path of names separated by '/' ("Sprite_Bg/Sprite_Mad_21"); nullptr when any step
  // is missing. An empty path yields this node.
  Node* findByPath(std::string_view path) const;
  // Depth-first search of the whole subtree for the first node with that name.
  Node* findDescendant(std::string_view name) const;
  // Like findByPath, but when the path does not start at a child its first segment is searched
  // for anywhere below (depth first, see findDescendant) and the rest followed from there. Scripts
  // and tests name a node this way by its nearest distinctive name ("Sprite_Win/Button_Close").
  Node* findAnywhere(std::string_view path) const;
  // Typed lookups: the node found as above when it is a T, else nullptr (missing or another type).
  template <class T>
  T* find(std::string_view path) const {
    return dynamic_cast<T*>(findByPath(path));
  }
  template <class T>
  T* findAnywhere(std::string_view path) const {
    return dynamic_cast<T*>(findAnywhere(path));
  }
  // The first child (in draw order) that is a T; nullptr when none is.
  template <class T>
  T* findChild() const {
    for (const auto& child : children_)
      if (auto* typed = dynamic_cast<T*>(child.get())) return typed;
    return nullptr;
  }
  const std::vector<RefPtr<Node>>& getChildren() const { return children_; }
  std::size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  // Removing with cleanup stops the child's actions and schedules for good.
  void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeChildByName(std::string_view name, bool cleanup = true);
  void removeAllChildren();
  void removeAllChildrenWithCleanup(bool cleanup);
  void removeFromParent() { removeFromParentAndCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);

  void setLocalZOrder(int z);
  int getLocalZOrder() const { return localZ_; }
  void setGlobalZOrder(float z) { globalZ_ = z; }
  float getGlobalZOrder() const { return globalZ_; }
  void reorderChild(Node* child, int localZOrder);
  // Sorts children by local z (stable), done lazily before drawing and dispatch.
  void sortAllChildren();

  // --- lifecycle ----------------------------------------------------------------------------
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  // Stops actions and schedules of this node and its subtree.
  virtual void cleanup();
  bool isRunning() const { return running_; }
  // True between onEnterTransitionDidFinish and the next exit: a child added then gets both hooks.
  bool isTransitionFinished() const { return transitionFinished_; }

  // --- transforms ---------------------------------------------------------------------------
  // Node space -> parent space.
  AffineTransform getNodeToParentTransform() const;
  AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverted(); }
  // Node space -> world (scene) space through every ancestor.
  AffineTransform getNodeToWorldTransform() const;
  AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverted(); }
  Vec2 convertToNodeSpace(Vec2 worldPoint) const;
  Vec2 convertToWorldSpace(Vec2 nodePoint) const;
  // Like the above, but relative to the anchor point.
  Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;
  Vec2 convertToWorldSpaceAR(Vec2 nodePoint) const;
  // The content rectangle in the parent's space (axis-aligned bounds).
  Rect getBoundingBox() const;
  // The same in world (scene) space, through every ancestor.
  Rect getWorldBoundingBox() const;

  // --- actions ------------------------------------------------------------------------------
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  void stopAllActionsByTag(int tag);
  Action* getActionByTag(int tag) const;
  std::size_t getNumberOfRunningActions() const;

  // --- schedules ----------------------------------------------------------------------------
  // Calls update(dt) once per frame while the node runs.
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt) {}
  // Calls fn(elapsed) every `interval` seconds (0: every frame); elapsed is the time since the
  // previous call. `key` names the schedule; scheduling the same key again replaces it.
  void schedule(std::function<void(float)> fn, float interval, const std::string& key);
  void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
  void unschedule(const std::string& key);
  bool isScheduled(const std::string& key) const;
  void unscheduleAllCallbacks();
  // Pausing holds this node's actions and schedules (not its children's).
  void pause();
  void resume();

  // --- drawing ------------------------------------------------------------------------------
  // Draws this node's own content with the given world transform. Children are drawn by the
  // scene walk (see renderer.h), not here.
  virtual void draw(Renderer& renderer, const RenderState& state) {}
  // A node whose children are clipped to a rectangle in its own space returns true and the rect.
  virtual bool getClipRect(Rect& out) const { return false; }

  // Arbitrary per-node integer for callers (not used by the engine).
  void setUserValue(long v) { userValue_ = v; }
  long getUserValue() const { return userValue_; }

  std::uint64_t getArrivalOrder() const { return arrival_; }

  // Placement rules attached by the layout loader (percent positions and sizes); the node holds a
  // reference. The engine core never reads it.
  void setLayoutData(Ref* data) { layoutData_ = data; }
  Ref* getLayoutData() const { return layoutData_.get(); }

 protected:
  // Hook for subclasses when the content size changed (layouts re-place children).
  virtual void onContentSizeChanged() {}
  // Hook for subclasses when setColor changed this node's own colour.
  virtual void onColorChanged() {}

 private:
  void detachChild(std::size_t index, bool cleanup);
  void insertChild(Node* child, int z);

  Vec2 position_;
  Vec2 anchor_;
  Size size_;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0, skewX_ = 0, skewY_ = 0;
  bool ignoreAnchor_ = false;
  bool visible_ = true;
  std::uint8_t opacity_ = 255, displayedOpacity_ = 255;
  Color3B color_, displayedColor_;
  bool cascadeOpacity_ = false, cascadeColor_ = false;
  int tag_ = kInvalidTag;
  std::string name_;
  int localZ_ = 0;
  float globalZ_ = 0;
  std::uint64_t arrival_ = 0;
  Node* parent_ = nullptr;
  std::vector<RefPtr<Node>> children_;
  bool running_ = false;
  bool transitionFinished_ = false;
  long userValue_ = 0;
  RefPtr<Ref> layoutData_;
};

}  // namespace engine
