/*
 * Shows a row of equally wide objects as an endless ring that can be dragged or turned page by
 * page. scrollValue is the ring's offset within a length of object count times width, and object i
 * sits in the middle when it equals that length minus i widths; offsets 0 and the full length are
 * the same place. A touch moves the ring directly, its end picks a direction and moveTargetPos,
 * and update then glides there frame by frame until settleAfterGlide works out the index and tells
 * the delegate. Set the width before adding objects, since their places depend on it.
 */
#include "widgets/LoopScrollLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"

namespace {
// A drag shorter than this share of an object's width glides back.
constexpr float kFlipShare = 0.2f;
constexpr float kDefaultEasingRate = 0.2f;
// The glide never moves less than this per frame (unless the target is closer).
constexpr float kMinGlideStep = 10.0f;

int truncated(float v) { return static_cast<int>(v); }
}  // namespace

LoopScrollLayer* LoopScrollLayer::create() { return engine::create<LoopScrollLayer>(); }

// --- objects ----------------------------------------------------------------------------------

void LoopScrollLayer::setObjectsWidth(int w) {
  setContentSize({static_cast<float>(w), getContentSize().height});
}

void LoopScrollLayer::setCheckTouchRectSize(int w, int h) {
  checkTouchRect = engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
}

void LoopScrollLayer::setCheckTouchRectOffset(int x, int y) {
  checkTouchRectOffset = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
}

void LoopScrollLayer::setEasingRate(float r) {
  // A rate outside 0.1 to 1 is ignored and the old one stays; 1 covers the whole distance in one
  // frame. initScroll restores the default, so set the rate after Entry, setCurrentObjects or
  // clearAllObjects.
  if (r >= 0.1f && r <= 1.0f) easingRate = r;
}

void LoopScrollLayer::Entry(engine::Node* node) {
  if (!node) return;
  objects.emplace_back(node);
  node->setPosition(static_cast<float>(objects.size()) * getContentSize().width, 0);
  addChild(node);
  // A new object lengthens the ring, which shifts the offset of the current one: at width 100,
  // index 1 sits at 100 among two objects but at 200 among three.
  setCurrentObjects(currentIndex);
}

void LoopScrollLayer::clearAllObjects() {
  initScroll();
  objects.clear();
  removeAllChildrenWithCleanup(true);
}

engine::Node* LoopScrollLayer::getObjects(int i) const {
  if (i < 0 || i >= getObjectsCount()) return nullptr;
  return objects[static_cast<std::size_t>(i)].get();
}

int LoopScrollLayer::getMaxScroll() const {
  return truncated(static_cast<float>(objects.size()) * getContentSize().width);
}

// Jumps without a glide and without telling the delegate. With three objects 100 wide, index 1
// gives offset -100, wrapped to 200, and target 200; index 0 gives offset 0 and target 300, the
// same place. An index out of range changes nothing.
void LoopScrollLayer::setCurrentObjects(int i) {
  if (i < 0 || i >= getObjectsCount()) return;
  const float W = getContentSize().width;
  initScroll();
  scrollObjects(static_cast<float>(-truncated(static_cast<float>(i) * W)));
  currentIndex = i;
  moveTargetPos = static_cast<float>((getObjectsCount() - i) * truncated(W));
}

// Counts the k pages from the old target, not from the present offset, so calls made during a
// glide add up. With three objects 100 wide and target 200, one page left gives 100 (index 2), and
// one page right gives 300 (index 0).
void LoopScrollLayer::addCurrentObjectsIndex(MOVE_DIRECTION d, int k) {
  const int M = getMaxScroll();
  if (k < 0 || getObjectsCount() < 2 || M <= 0) return;
  touching = false;
  deltaXValue = 0;
  autoScrollFlg = true;
  moveDirection = d;
  const int w = truncated(getContentSize().width);
  if (d == kMoveLeft) {
    int target = (truncated(moveTargetPos) + M - k * w) % M;
    if (target == M) target = 0;
    moveTargetPos = static_cast<float>(target);
  } else if (d == kMoveRight) {
    int target = (k * w + truncated(moveTargetPos)) % M;
    if (target == 0) target = M;
    moveTargetPos = static_cast<float>(target);
  }
}

void LoopScrollLayer::initScroll() {
  autoScrollFlg = false;
  moved = false;
  touching = false;
  currentIndex = 0;
  scrollValue = 0;
  deltaXValue = 0;
  moveTargetPos = 0;
  easingRate = kDefaultEasingRate;
}

// --- scrolling --------------------------------------------------------------------------------

void LoopScrollLayer::scrollObjects(float dx) {
  const int M = getMaxScroll();
  if (M <= 0) {
    // No length to wrap in (no objects, or no width yet): the objects stay where they are.
    scrollValue = 0;
  } else {
    float s = scrollValue + dx;
    // One added length is enough only while dx goes back by no more than a full ring. The
    // remainder below handles the other end, 250 + 80 becoming 30 in a ring of 300, and drops
    // fractions.
    if (s < 0) s += static_cast<float>(M);
    scrollValue = static_cast<float>(truncated(s) % M);
  }
  for (int i = 0; i < getObjectsCount(); ++i) objects[static_cast<std::size_t>(i)]->setPositionX(calcObjectsPosition(i));
}

float LoopScrollLayer::calcObjectsPosition(int i) const {
  const float W = getContentSize().width;
  const float M = static_cast<float>(getMaxScroll());
  // Brings objects near the middle from either side: with offset 200, width 100 and length 300,
  // objects 0, 1 and 2 land at -100, 0 and 100.
  float x = scrollValue + static_cast<float>(i) * W;
  if (x < -W) x += M;
  if (x > W) x -= M;
  return x;
}

// Picks the page edge next to the offset by the moveDirection field; the argument is not read. At
// offset 230, width 100 and length 300, left gives 200 and right gives 300, written as the length
// and not as 0.
void LoopScrollLayer::setMoveTargetPos(MOVE_DIRECTION) {
  const float W = getContentSize().width;
  const int M = getMaxScroll();
  if (M <= 0 || W <= 0) {
    moveTargetPos = 0;
    return;
  }
  const int b = truncated(scrollValue / W);
  const int w = truncated(W);
  if (moveDirection == kMoveLeft) {
    moveTargetPos = static_cast<float>((b * w) % M);
  } else if (moveDirection == kMoveRight) {
    const int r = ((b + 1) * w) % M;
    moveTargetPos = static_cast<float>(r == 0 ? M : r);
  } else {
    moveTargetPos = 0;
  }
}

LoopScrollLayer::MOVE_DIRECTION LoopScrollLayer::calcAutoScrollDirection() {
  // Uses the drag's net distance. At width 100, a drag of +15 returns left to the old target,
  // while +35 goes on to a new page edge in the direction of the last movement, so pulling back
  // just before release still returns.
  const float D = deltaXValue;
  const float A = kFlipShare * getContentSize().width;
  if (D > 0 && D < A) return kMoveLeft;
  if (D < 0 && D > -A) return kMoveRight;
  if (D == 0) {
    // No net movement: glide back to the old target the short way, without flipping a page.
    const float S = scrollValue, T = moveTargetPos, M = static_cast<float>(getMaxScroll());
    // Distances are measured around the ring: from 290 to 10 in a length of 300 is 280 to the left
    // but 20 to the right.
    const float leftDistance = T <= S ? S - T : S + M - T;
    const float rightDistance = T >= S ? T - S : T + M - S;
    return leftDistance <= rightDistance ? kMoveLeft : kMoveRight;
  }
  if (moveDirection == kMoveLeft || moveDirection == kMoveRight) setMoveTargetPos(moveDirection);
  return moveDirection;
}

void LoopScrollLayer::autoScrollObjects(MOVE_DIRECTION d) {
  const float S = scrollValue, T = moveTargetPos, M = static_cast<float>(getMaxScroll());
  if (d == kMoveLeft) {
    const float e = T <= S ? S - T : S + M - T;
    // Eases out without passing the target: at rate 0.2, 100 left moves 20, 30 left moves the
    // minimum 10, and 4 left moves 4.
    scrollObjects(-std::min(e, std::max(kMinGlideStep, e * easingRate)));
    if (scrollValue == M) scrollValue = 0;
  } else if (d == kMoveRight) {
    const float e = T >= S ? T - S : T + M - S;
    scrollObjects(std::min(e, std::max(kMinGlideStep, e * easingRate)));
    // Scrolling wraps the full length to 0, so it is put back to match a rightward target written
    // as the full length.
    if (scrollValue == 0) scrollValue = M;
  }
  const int remaining = truncated(std::fabs(moveTargetPos - scrollValue));
  // A difference of one full length is also an arrival, as when a short drag at index 0 glides
  // back to offset 0 while the target reads 300.
  if (remaining == 0 || remaining == getMaxScroll()) settleAfterGlide();
}

void LoopScrollLayer::settleAfterGlide() {
  // Cleared before the report, so a glide the delegate starts from inside it keeps running.
  autoScrollFlg = false;
  const float W = getContentSize().width;
  const int oldIndex = currentIndex;
  // Offset 0 needs its own case: (300 - 0) / 100 would give 3, one past the last of three objects.
  currentIndex = (scrollValue == 0 || W <= 0)
                     ? 0
                     : truncated((static_cast<float>(getMaxScroll()) - scrollValue) / W);
  if ((currentIndex != oldIndex || sameCurrentIndexChangeCallBaclFlg) && delegate) delegate->changeCurrentObjects(this);
}

void LoopScrollLayer::update(float) {
  // A held touch pauses a glide without cancelling it, so a plain tap lets it go on afterwards.
  // The step is per frame, whatever time has passed.
  if (!touching && autoScrollFlg) autoScrollObjects(moveDirection);
}

// --- screen and touch -------------------------------------------------------------------------

void LoopScrollLayer::onEnter() {
  engine::Layer::onEnter();
  auto& dispatcher = engine::Director::instance().getTouchDispatcher();
  if (touchListener) dispatcher.removeListener(touchListener.get());
  touchListener = engine::TouchListener::create();
  touchListener->onTouchBegan = [this](engine::Touch* t) { return onTouchBegan(t); };
  touchListener->onTouchMoved = [this](engine::Touch* t) { onTouchMoved(t); };
  touchListener->onTouchEnded = [this](engine::Touch* t) { onTouchFinished(t, 2); };
  touchListener->onTouchCancelled = [this](engine::Touch* t) { onTouchFinished(t, 3); };
  dispatcher.addListenerWithSceneGraphPriority(touchListener.get(), this);
  scheduleUpdate();
}

void LoopScrollLayer::onExit() {
  unscheduleUpdate();
  if (touchListener) {
    engine::Director::instance().getTouchDispatcher().removeListener(touchListener.get());
    touchListener.reset();
  }
  engine::Layer::onExit();
}

bool LoopScrollLayer::onTouchBegan(engine::Touch* touch) {
  const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
  // The touch area is centred on its offset: 200 by 100 at offset 0, 0 reaches from -100 to 100
  // and from -50 to 50.
  const engine::Rect area(checkTouchRectOffset.x - checkTouchRect.size.width / 2,
                          checkTouchRectOffset.y - checkTouchRect.size.height / 2, checkTouchRect.size.width,
                          checkTouchRect.size.height);
  if (!area.containsPoint(p)) return false;
  deltaXValue = 0;
  touching = true;
  reportTouch(touch, 0);
  return true;
}

void LoopScrollLayer::onTouchMoved(engine::Touch* touch) {
  // A list that cannot scroll reports no moves, though the touch's start and end are still
  // reported.
  if (getObjectsCount() < 2 || getMaxScroll() <= 0) return;
  const float dx = touch->getDelta().x;
  if (dx < 0) moveDirection = kMoveLeft;
  if (dx > 0) moveDirection = kMoveRight;
  scrollObjects(dx);
  moved = true;
  deltaXValue += dx;
  touching = true;
  // Last: the delegate may end this touch from inside the report (a hand-over to the screen
  // below), and the end's state must then stand, or the glide back would never run.
  reportTouch(touch, 1);
}

void LoopScrollLayer::onTouchFinished(engine::Touch* touch, int type) {
  // The direction must be chosen before deltaXValue is cleared below. A second finish of the same
  // touch finds moved false and leaves the glide as it is.
  if (moved) {
    autoScrollFlg = true;
    moveDirection = calcAutoScrollDirection();
    moved = false;
  }
  deltaXValue = 0;
  touching = false;
  reportTouch(touch, type);
}

void LoopScrollLayer::reportTouch(engine::Touch* touch, int type) {
  // The hold ends with this method, so callers touch no member after reporting.
  engine::RefPtr<LoopScrollLayer> self(this);  // the delegate may remove the list
  if (delegate) delegate->touchEvent(this, touch, type);
}

// Clipping: a non-zero rectangle gives the far corner as offsets from the list's world position;
// otherwise, when the flag is set, a band one object wide and as high as the window.
bool LoopScrollLayer::getClipRect(engine::Rect& out) const {
  const bool hasRect = !(clippingRect == engine::Rect());
  if (!hasRect && !clippingFlg) return false;
  const engine::Vec2 P = getParent() ? getParent()->convertToWorldSpace(getPosition()) : getPosition();
  engine::Vec2 from, to;
  if (hasRect) {
    from = {P.x + clippingRect.origin.x, P.y + clippingRect.origin.y};
    // The size fields are offsets to the far corner, not a width and height: origin -50, -20 with
    // size 50, 20 clips an area of 100 by 40 around the list's position.
    to = {P.x + clippingRect.size.width, P.y + clippingRect.size.height};
  } else {
    const float W = getContentSize().width;
    from = {P.x - W / 2, 0};
    to = {P.x + W / 2, engine::Director::instance().getVisibleSize().height};
  }
  const engine::Vec2 a = convertToNodeSpace(from), b = convertToNodeSpace(to);
  // Minimum and absolute value keep the size positive even if the list is mirrored.
  out = engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  return true;
}
