// A horizontal carousel of equal-width objects that wraps around: dragging past the last object
// shows the first again, in both directions. A drag moves the objects with the finger; on release
// the list glides (covering a share of the remaining distance each frame, at least 10 points) to
// the next object in the drag's direction, or back when the drag was shorter than a fifth of an
// object. The object at the list's origin is the current one.
//
// Object i sits at x = scrollValue + i × W, wrapped into [−W, W] by the list's full length
// M = n × W; so with scrollValue M − k × W object k is at the origin, which owners place at the
// centre of the visible strip.
//
// The touch listener (scene-graph priority, not swallowing) is registered while the list is on
// screen and hears touches that begin inside the accepting rectangle. The list's own touch state
// is set before each report to the delegate, never after: a delegate may end the touch from inside
// the report (the seed panel hands a finger leaving its window to the screen below), and the
// end's state must stand so that the glide after it runs. Every entry resets the scroll
// state and the easing rate. Objects are children of the list. The delegate is not owned.
// Main thread only; touch movement is taken unscaled, so neither the list nor its parents may be
// scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry.h"
#include "engine/scene.h"
#include "engine/touch.h"

class LoopScrollLayer;

class LoopScrollLayerEventDelegate {
 public:
  virtual ~LoopScrollLayerEventDelegate() = default;
  // The glide has settled on a new current object (or on the same one, when asked to report it).
  virtual void changeCurrentObjects(LoopScrollLayer*) {}
  // A touch of the list: type 0 began, 1 moved, 2 ended, 3 cancelled.
  virtual void touchEvent(LoopScrollLayer*, engine::Touch*, int) {}
};

class LoopScrollLayer : public engine::Layer {
 public:
  // 0: the objects move left (the scroll value falls, the right neighbour comes in); 1: right.
  using MOVE_DIRECTION = int;
  static constexpr MOVE_DIRECTION kMoveLeft = 0;
  static constexpr MOVE_DIRECTION kMoveRight = 1;

  static LoopScrollLayer* create();

  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  bool getClipRect(engine::Rect& out) const override;

  virtual int getCurrentIndex() const { return currentIndex; }
  virtual float getScrollValue() const { return scrollValue; }
  virtual float getDeltaXValue() const { return deltaXValue; }
  virtual bool getAutoScrollFlg() const { return autoScrollFlg; }
  virtual bool getSameCurrentIndexChangeCallBaclFlg() const { return sameCurrentIndexChangeCallBaclFlg; }
  virtual void setSameCurrentIndexChangeCallBaclFlg(bool on) { sameCurrentIndexChangeCallBaclFlg = on; }
  virtual LoopScrollLayerEventDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(LoopScrollLayerEventDelegate* d) { delegate = d; }

  // W: the content width becomes w, the height stays.
  void setObjectsWidth(int w);
  void setCheckTouchRectSize(int w, int h);
  void setCheckTouchRectOffset(int x, int y);
  // Kept only within 0.1 … 1.0; initScroll (and so every Entry) sets 0.2 again.
  void setEasingRate(float r);
  float getEasingRate() const { return easingRate; }
  void setClippingFlg(bool on) { clippingFlg = on; }
  void setClippingRect(engine::Rect rect) { clippingRect = rect; }

  // Appends an object (it becomes a child) and resets the scroll state to the current index.
  void Entry(engine::Node* node);
  void clearAllObjects();
  // Object i, or nullptr outside 0 … n − 1.
  engine::Node* getObjects(int i) const;
  int getObjectsCount() const { return static_cast<int>(objects.size()); }
  // M: the integer part of n × W.
  int getMaxScroll() const;
  // Jumps to object i without a glide; ignored outside 0 … n − 1.
  void setCurrentObjects(int i);
  // Glides k objects in direction d.
  void addCurrentObjectsIndex(MOVE_DIRECTION d, int k);
  bool isNowScroll() const { return deltaXValue != 0; }
  void initScroll();

  void scrollObjects(float dx);
  float calcObjectsPosition(int i) const;
  void setMoveTargetPos(MOVE_DIRECTION d);
  MOVE_DIRECTION calcAutoScrollDirection();
  void autoScrollObjects(MOVE_DIRECTION d);

  MOVE_DIRECTION getMoveDirection() const { return moveDirection; }
  float getMoveTargetPos() const { return moveTargetPos; }

 private:
  bool onTouchBegan(engine::Touch* touch);
  void onTouchMoved(engine::Touch* touch);
  void onTouchFinished(engine::Touch* touch, int type);
  void reportTouch(engine::Touch* touch, int type);
  void settleAfterGlide();

  std::int32_t currentIndex = 0;
  float scrollValue = 0;
  float deltaXValue = 0;
  bool autoScrollFlg = false;
  bool sameCurrentIndexChangeCallBaclFlg = false;
  LoopScrollLayerEventDelegate* delegate = nullptr;
  float easingRate = 0.2f;
  bool clippingFlg = false;
  engine::Rect clippingRect;
  std::vector<engine::RefPtr<engine::Node>> objects;
  // Starts at 0: a release after moves without horizontal movement must not read an unset value.
  MOVE_DIRECTION moveDirection = kMoveLeft;
  bool moved = false;
  bool touching = false;
  float moveTargetPos = 0;
  engine::Rect checkTouchRect;
  engine::Vec2 checkTouchRectOffset;
  engine::RefPtr<engine::TouchListener> touchListener;
};
