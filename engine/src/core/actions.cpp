/*
 * Implements the concrete actions: instant ones that do their work in a single update, interval
 * ones that move a node property away from the value read at the start, and composites that drive
 * inner actions. A composite turns its own fraction into seconds and then into a fraction of each
 * part, calling start, update and stop on the part directly instead of step. Inner code may take
 * the node away from the action, so composites look at target_ again before they go on.
 */
#include "engine/actions.h"

#include <algorithm>

#include "core/tween.h"
#include "engine/easing.h"
#include "engine/node.h"

namespace engine {

namespace {
constexpr double kEps = Action::kTimeEpsilon;
// Each part is cloned too, so a copied composite keeps its own progress instead of sharing it with
// the source.
template <class T>
std::vector<FiniteTimeAction*> clones(const std::vector<RefPtr<T>>& actions) {
  std::vector<FiniteTimeAction*> out;
  for (auto& a : actions) out.push_back(static_cast<FiniteTimeAction*>(a->clone()));
  return out;
}
}  // namespace

// --- instant --------------------------------------------------------------------------------------
void InstantAction::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  // Clearing the flag lets the same action run again, as when Repeat restarts its body.
  done_ = false;
}
// Time plays no part: one step does the whole effect. Composites bypass this and call update(1)
// themselves.
void InstantAction::step(float) {
  done_ = true;
  update(1);
}

CallFunc* CallFunc::create(std::function<void()> fn) { return engine::create<CallFunc>(std::move(fn)); }
void CallFunc::update(float) {
  if (fn_) fn_();
}

RemoveSelf* RemoveSelf::create() { return engine::create<RemoveSelf>(); }
void RemoveSelf::update(float) {
  if (target_) target_->removeFromParentAndCleanup(true);
}

Show* Show::create() { return engine::create<Show>(); }
void Show::update(float) {
  if (target_) target_->setVisible(true);
}
Hide* Hide::create() { return engine::create<Hide>(); }
void Hide::update(float) {
  if (target_) target_->setVisible(false);
}
Place* Place::create(Vec2 p) { return engine::create<Place>(p); }
void Place::update(float) {
  if (target_) target_->setPosition(p_);
}

// --- interval -------------------------------------------------------------------------------------
DelayTime* DelayTime::create(float d) { return engine::create<DelayTime>(d); }

MoveBy* MoveBy::create(float d, Vec2 delta) { return engine::create<MoveBy>(d, delta); }
void MoveBy::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  start_ = previous_ = target->getPosition();
}
void MoveBy::update(float t) {
  if (!target_) return;
  // If something else shifts the node by 10 between two frames, start_ shifts by 10 as well, so
  // two moves on one node add up instead of one overwriting the other.
  start_ += target_->getPosition() - previous_;  // what others moved since the last frame
  tween::apply(*target_, tween::Property::Position, tween::of(start_), tween::of(delta_), t);
  // Read back from the node, so the next difference is measured against what the node really
  // stored.
  previous_ = target_->getPosition();
}

MoveTo* MoveTo::create(float d, Vec2 end) { return engine::create<MoveTo>(d, end); }
void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  // The base start has just read the position into start_, so the distance is measured anew at
  // each start: from 30 to an end of 100 gives 70.
  delta_ = end_ - start_;
}

ScaleTo* ScaleTo::create(float d, float sx, float sy) { return engine::create<ScaleTo>(d, sx, sy); }
void ScaleTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
  if (target_)
    tween::apply(*target_, tween::Property::Scale, {startX_, startY_}, {endX_ - startX_, endY_ - startY_}, t);
}

ScaleBy* ScaleBy::create(float d, float sx, float sy) { return engine::create<ScaleBy>(d, sx, sy); }
void ScaleBy::startWithTarget(Node* target) {
  ScaleTo::startWithTarget(target);
  // Turns the factor into an absolute end: a scale of 2 with a factor of 1.5 ends at 3. Each start
  // reads the current scale, so a repeat would go on from 3 to 4.5.
  endX_ = startX_ * byX_;
  endY_ = startY_ * byY_;
}

SkewTo* SkewTo::create(float d, float sx, float sy) { return engine::create<SkewTo>(d, sx, sy); }
void SkewTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  startX_ = target->getSkewX();
  startY_ = target->getSkewY();
}
void SkewTo::update(float t) {
  if (target_)
    tween::apply(*target_, tween::Property::Skew, {startX_, startY_}, {endX_ - startX_, endY_ - startY_}, t);
}

SkewBy* SkewBy::create(float d, float dx, float dy) { return engine::create<SkewBy>(d, dx, dy); }
void SkewBy::startWithTarget(Node* target) {
  SkewTo::startWithTarget(target);
  // Skew adds where scale multiplies: 10 with a change of 5 ends at 15.
  endX_ = startX_ + byX_;
  endY_ = startY_ + byY_;
}

RotateBy* RotateBy::create(float d, float degrees) { return engine::create<RotateBy>(d, degrees); }
void RotateBy::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  // Read once per run; unlike MoveBy, a turn made by others meanwhile is not taken into account.
  start_ = target->getRotation();
}
void RotateBy::update(float t) {
  if (target_) tween::apply(*target_, tween::Property::Rotation, tween::of(start_), tween::of(by_), t);
}

FadeTo* FadeTo::create(float d, std::uint8_t o) { return engine::create<FadeTo>(d, o); }
void FadeTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  from_ = target->getOpacity();
}
void FadeTo::update(float t) {
  // The difference is formed in float because it may be negative: fading from 255 to 0 needs -255,
  // which the 8-bit type cannot hold.
  if (target_)
    tween::apply(*target_, tween::Property::Opacity, tween::of(float(from_)),
                 tween::of(float(to_) - float(from_)), t);
}
FadeIn* FadeIn::create(float d) { return engine::create<FadeIn>(d); }
FadeOut* FadeOut::create(float d) { return engine::create<FadeOut>(d); }

TintTo* TintTo::create(float d, Color3B to) { return engine::create<TintTo>(d, to); }
void TintTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  from_ = target->getColor();
}
void TintTo::update(float t) {
  if (target_)
    tween::apply(*target_, tween::Property::Color, tween::of(from_),
                 tween::minus(tween::of(to_), tween::of(from_)), t);
}

// --- Sequence -------------------------------------------------------------------------------------
Sequence* Sequence::create(std::vector<FiniteTimeAction*> actions) {
  return engine::create<Sequence>(std::move(actions));
}

// Builds ends_ as a running sum, so parts of 1, 0.5 and 2 seconds give 1, 1.5 and 3.5. Null parts
// are skipped in both vectors, which keeps their indexes matched.
bool Sequence::init(std::vector<FiniteTimeAction*> actions) {
  double total = 0;
  for (FiniteTimeAction* a : actions) {
    if (!a) continue;
    actions_.emplace_back(a);
    total += a->getDuration();
    ends_.push_back(total);
  }
  return initWithDuration(static_cast<float>(total));
}

// Starts no part yet. Each is started in update when its turn comes, so that it reads the node as
// the parts before it left it.
void Sequence::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  next_ = 0;
  started_ = false;
}

void Sequence::stop() {
  // Only the part under way needs stopping: update has stopped the earlier ones, and the later
  // ones have not started.
  if (next_ < actions_.size() && started_) actions_[next_]->stop();
  started_ = false;
  IntervalAction::stop();
}

// Goes through as many parts as the time covers. With parts of 1 and 0.5 seconds and now at 1.2,
// the first gets 1 and stops, then the second starts and gets (1.2 - 1) / 0.5 = 0.4.
void Sequence::update(float t) {
  // At the end the unrounded sum is used, because duration_ is its float rounding and could fall
  // short of the last entry in ends_.
  const double now = t >= 1 ? ends_.empty() ? 0 : ends_.back() : t * double(duration_);
  while (target_ && next_ < actions_.size()) {
    FiniteTimeAction* a = actions_[next_].get();
    Node* target = target_;
    if (!started_) {
      a->startWithTarget(target);
      started_ = true;
    }
    const double start = next_ == 0 ? 0 : ends_[next_ - 1];
    if (now + kEps >= ends_[next_]) {
      a->update(1);
      // Progress is recorded before the part stops, so a stop of the whole sequence from inside
      // that hook finds no part under way.
      started_ = false;
      ++next_;
      a->stop();
      continue;  // a finished part hands the rest of the frame to the next one
    }
    const double d = a->getDuration();
    // An eased t can drop below 0 or step back before this part's start; the clamp then holds the
    // part at 0, and finished parts are not rewound.
    a->update(static_cast<float>(std::clamp((now - start) / d, 0.0, 1.0)));
    break;
  }
}

Action* Sequence::clone() const { return create(clones(actions_)); }

// --- Spawn ----------------------------------------------------------------------------------------
Spawn* Spawn::create(std::vector<FiniteTimeAction*> actions) { return engine::create<Spawn>(std::move(actions)); }

bool Spawn::init(std::vector<FiniteTimeAction*> actions) {
  float longest = 0;
  for (FiniteTimeAction* a : actions) {
    if (!a) continue;
    actions_.emplace_back(a);
    longest = std::max(longest, a->getDuration());
  }
  return initWithDuration(longest);
}

// Unlike a sequence, all parts start at once and read the same initial state of the node. The
// flags are sized first because update and stop index them by part.
void Spawn::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  finished_.assign(actions_.size(), false);
  for (auto& a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
  // Finished parts were stopped in update, at the moment each one ended.
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (!finished_[i]) actions_[i]->stop();
  IntervalAction::stop();
}

// Each part runs on its own duration: with parts of 1 and 3 seconds and t at 0.5, now is 1.5, so
// the first gets 1 and stops while the second gets 0.5.
void Spawn::update(float t) {
  const double now = t * double(duration_);
  for (std::size_t i = 0; i < actions_.size() && target_; ++i) {
    if (finished_[i]) continue;
    const double d = actions_[i]->getDuration();
    // Testing t as well ends the remaining parts at 1 even if rounding left now short. For t of 0
    // or more a zero-length part ends on its first update, before any division by d.
    const bool ends = t >= 1 || now + kEps >= d;
    actions_[i]->update(ends ? 1.0f : static_cast<float>(now / d));
    if (ends) {
      finished_[i] = true;
      actions_[i]->stop();
    }
  }
}

Action* Spawn::clone() const { return create(clones(actions_)); }

// --- Repeat ---------------------------------------------------------------------------------------
Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return engine::create<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
  if (!action) return false;
  inner_ = action;
  // A count of 0 is raised to 1, so the body runs at least once. A body of 0.5 seconds repeated 4
  // times lasts 2.
  times_ = std::max(1u, times);
  return initWithDuration(action->getDuration() * float(times_));
}

void Repeat::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  completed_ = 0;
  inner_->startWithTarget(target);
}

void Repeat::stop() {
  // After the last pass update has already stopped the body.
  if (completed_ < times_) inner_->stop();
  IntervalAction::stop();
}

// Finishes as many passes as the time covers. With a 0.5 second body and now at 1.2, the passes
// ending at 0.5 and 1.0 complete, and the third gets (1.2 - 1.0) / 0.5 = 0.4.
void Repeat::update(float t) {
  const double d = inner_->getDuration();
  const double now = t >= 1 ? d * times_ : t * double(duration_);
  while (target_ && completed_ < times_) {
    // Once t reaches 1 the remaining passes are completed whatever the rounding, including those
    // of a zero-length body.
    if (t >= 1 || now + kEps >= d * (completed_ + 1)) {
      Node* target = target_;
      inner_->update(1);
      inner_->stop();
      ++completed_;
      // No restart after the last pass, nor when the body has cost the action its target.
      if (completed_ < times_ && target_) inner_->startWithTarget(target);
      continue;
    }
    inner_->update(static_cast<float>(std::clamp((now - d * completed_) / d, 0.0, 1.0)));
    break;
  }
}

Action* Repeat::clone() const {
  return create(static_cast<FiniteTimeAction*>(inner_->clone()), times_);
}

// --- RepeatForever --------------------------------------------------------------------------------
RepeatForever* RepeatForever::create(FiniteTimeAction* action) { return engine::create<RepeatForever>(action); }

bool RepeatForever::init(FiniteTimeAction* action) {
  if (!action) return false;
  inner_ = action;
  return true;
}

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

void RepeatForever::step(float dt) {
  const double d = inner_->getDuration();
  Node* target = target_;
  if (d <= 0) {  // zero-length body: once per frame, never in a busy loop
    inner_->update(1);
    inner_->stop();
    if (target_) inner_->startWithTarget(target);
    return;
  }
  elapsed_ += dt;
  while (target_ && elapsed_ + kEps >= d) {
    inner_->update(1);
    inner_->stop();
    // Carrying the remainder over keeps the cycle from drifting with the frame length. The
    // tolerance can end a pass slightly early, and max keeps that from leaving a negative time.
    elapsed_ = std::max(0.0, elapsed_ - d);
    // The end of a pass may have detached the node; restarting would run the body on a target this
    // action no longer has.
    if (!target_) return;
    inner_->startWithTarget(target);
  }
  if (target_) inner_->update(static_cast<float>(std::clamp(elapsed_ / d, 0.0, 1.0)));
}

Action* RepeatForever::clone() const { return create(static_cast<FiniteTimeAction*>(inner_->clone())); }

// --- easing ---------------------------------------------------------------------------------------
bool EaseAction::initWithAction(FiniteTimeAction* action) {
  if (!action) return false;
  inner_ = action;
  return initWithDuration(action->getDuration());
}
void EaseAction::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  inner_->startWithTarget(target);
}
void EaseAction::stop() {
  inner_->stop();
  IntervalAction::stop();
}
// The curve bends only the fraction; the duration stays that of the inner action. Some curves
// leave the range from 0 to 1, so inner updates must cope with that.
void EaseAction::update(float t) { inner_->update(ease(t)); }

// The easing classes differ only in their curve. The expression is pasted into ease, where it can
// use t.
#define ENGINE_DEFINE_EASE(Name, expr)                                                        \
  Name* Name::create(FiniteTimeAction* action) { return engine::create<Name>(action); }      \
  Action* Name::clone() const { return create(static_cast<FiniteTimeAction*>(inner_->clone())); } \
  float Name::ease(float t) const { return expr; }

// As above, but for curves with a rate: the expression may also use rate_, and a clone receives
// the same rate.
#define ENGINE_DEFINE_RATE_EASE(Name, expr)                                                   \
  Name* Name::create(FiniteTimeAction* action, float rate) { return engine::create<Name>(action, rate); } \
  Action* Name::clone() const { return create(static_cast<FiniteTimeAction*>(inner_->clone()), rate_); } \
  float Name::ease(float t) const { return expr; }

ENGINE_DEFINE_RATE_EASE(EaseIn, easing::easeIn(t, rate_))
ENGINE_DEFINE_RATE_EASE(EaseOut, easing::easeOut(t, rate_))
ENGINE_DEFINE_RATE_EASE(EaseInOut, easing::easeInOut(t, rate_))
ENGINE_DEFINE_EASE(EaseBackIn, easing::backIn(t))
ENGINE_DEFINE_EASE(EaseBackOut, easing::backOut(t))
ENGINE_DEFINE_EASE(EaseBackInOut, easing::backInOut(t))
ENGINE_DEFINE_EASE(EaseBounceIn, easing::bounceIn(t))
ENGINE_DEFINE_EASE(EaseBounceOut, easing::bounceOut(t))
ENGINE_DEFINE_EASE(EaseExponentialIn, easing::exponentialIn(t))
ENGINE_DEFINE_EASE(EaseExponentialOut, easing::exponentialOut(t))
ENGINE_DEFINE_EASE(EaseSineInOut, easing::sineInOut(t))

}  // namespace engine
