// The concrete actions and easing wrappers. Each has a static create() that returns an
// autoreleased action; running it on a node (Node::runAction) retains it.
//
//   node->runAction(Sequence::create(MoveBy::create(0.5f, {0, 70}), DelayTime::create(1),
//                                    CallFunc::create([] { ... }), RemoveSelf::create()));
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/action.h"
#include "engine/geometry.h"

namespace engine {

// --- instant actions ---------------------------------------------------------------------------
class InstantAction : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  // The instant actions below put their effect in update() and leave step() to this class, so the
  // same code serves one that runs on its own and one that a composite drives through update().
  void step(float dt) override;
  bool isDone() const override { return done_; }

 private:
  // Completion needs its own flag because an instant action has no running time to measure:
  // duration_ stays at its default of 0 unless someone sets it.
  bool done_ = false;
};

class CallFunc final : public InstantAction {
 public:
  static CallFunc* create(std::function<void()> fn);
  bool init(std::function<void()> fn) { fn_ = std::move(fn); return true; }
  void update(float t) override;
  // Copying the std::function copies its by-value captures, so each clone has its own; captured
  // pointers and references still lead to the same objects, which must outlive every clone. The
  // tag is not passed on.
  Action* clone() const override { return create(fn_); }

 private:
  std::function<void()> fn_;
};

// Removes the target from its parent (with clean-up) when reached.
class RemoveSelf final : public InstantAction {
 public:
  static RemoveSelf* create();
  bool init() { return true; }
  void update(float t) override;
  Action* clone() const override { return create(); }
};

class Show final : public InstantAction {
 public:
  static Show* create();
  bool init() { return true; }
  void update(float t) override;
  Action* clone() const override { return create(); }
};

class Hide final : public InstantAction {
 public:
  static Hide* create();
  bool init() { return true; }
  void update(float t) override;
  Action* clone() const override { return create(); }
};

class Place final : public InstantAction {
 public:
  static Place* create(Vec2 p);
  bool init(Vec2 p) { p_ = p; return true; }
  void update(float t) override;
  Action* clone() const override { return create(p_); }

 private:
  Vec2 p_;
};

// --- interval actions --------------------------------------------------------------------------
class DelayTime final : public IntervalAction {
 public:
  static DelayTime* create(float d);
  bool init(float d) { return initWithDuration(d); }
  // Nothing to apply to the target: the wait consists only of the elapsed time that IntervalAction
  // counts.
  void update(float) override {}
  Action* clone() const override { return create(duration_); }
};

// Moves stack: a move applies only its own progress since the previous frame, so a position set
// meanwhile (or another move running at the same time) is kept and moved along.
class MoveBy : public IntervalAction {
 public:
  static MoveBy* create(float d, Vec2 delta);
  bool init(float d, Vec2 delta) { delta_ = delta; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  // Only the duration and the whole delta are handed over. start_ and previous_ belong to one run,
  // so a clone begins without the progress of this action.
  Action* clone() const override { return create(duration_, delta_); }

 protected:
  Vec2 delta_, start_, previous_;
};

class MoveTo final : public MoveBy {
 public:
  static MoveTo* create(float d, Vec2 end);
  // Sets end_ but not delta_, because the distance depends on where the target stands when the
  // action starts.
  bool init(float d, Vec2 end) { end_ = end; return initWithDuration(d); }
  // MoveBy::update() is inherited and cannot see end_, so delta_ has to be derived here on every
  // start. For an end of (100, 0), a node at (40, 0) needs a delta of (60, 0), and one at (100, 0)
  // needs none.
  void startWithTarget(Node* target) override;
  Action* clone() const override { return create(duration_, end_); }

 private:
  Vec2 end_;
};

class ScaleTo : public IntervalAction {
 public:
  static ScaleTo* create(float d, float s) { return create(d, s, s); }
  static ScaleTo* create(float d, float sx, float sy);
  bool init(float d, float sx, float sy) { endX_ = sx; endY_ = sy; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  Action* clone() const override { return create(duration_, endX_, endY_); }

 protected:
  float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

// Multiplies the scale at start by the factors.
class ScaleBy final : public ScaleTo {
 public:
  static ScaleBy* create(float d, float s) { return create(d, s, s); }
  static ScaleBy* create(float d, float sx, float sy);
  // Keeps the factors apart from endX_ and endY_, which cannot be known before there is a target.
  // With a factor of 2, a node at scale 1.5 must end at 3, and one at scale 1 must end at 2.
  bool init(float d, float sx, float sy) { byX_ = sx; byY_ = sy; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  // Passes the factors, not the computed end scale, so a clone started later multiplies the scale
  // it finds then.
  Action* clone() const override { return create(duration_, byX_, byY_); }

 private:
  float byX_ = 1, byY_ = 1;
};

class SkewTo : public IntervalAction {
 public:
  static SkewTo* create(float d, float sx, float sy);
  bool init(float d, float sx, float sy) { endX_ = sx; endY_ = sy; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  Action* clone() const override { return create(duration_, endX_, endY_); }

 protected:
  float startX_ = 0, startY_ = 0, endX_ = 0, endY_ = 0;
};

class SkewBy final : public SkewTo {
 public:
  static SkewBy* create(float d, float dx, float dy);
  // As in ScaleBy, the amounts are stored separately: the end skew depends on the skew at start,
  // and the inherited update() has no access to byX_ and byY_.
  bool init(float d, float dx, float dy) { byX_ = dx; byY_ = dy; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  Action* clone() const override { return create(duration_, byX_, byY_); }

 private:
  float byX_ = 0, byY_ = 0;
};

class RotateBy final : public IntervalAction {
 public:
  static RotateBy* create(float d, float degrees);
  bool init(float d, float deg) { by_ = deg; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  Action* clone() const override { return create(duration_, by_); }

 private:
  // Only the angle at start is kept, with no previous value as in MoveBy, so the stacking
  // described for moves is not a promise of this class.
  float by_ = 0, start_ = 0;
};

class FadeTo : public IntervalAction {
 public:
  // The opacity is an 8-bit value from 0 to 255. A larger integer wraps during conversion before
  // the function sees it: 256 arrives as 0, which would fade the node out.
  static FadeTo* create(float d, std::uint8_t opacity);
  bool init(float d, std::uint8_t o) { to_ = o; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  Action* clone() const override { return create(duration_, to_); }

 protected:
  std::uint8_t from_ = 255, to_ = 255;
};

class FadeIn final : public FadeTo {
 public:
  static FadeIn* create(float d);
  // Fixes only the end value. Starting and updating are left to FadeTo, so nothing in this class
  // first sets the opacity to 0.
  bool init(float d) { to_ = 255; return initWithDuration(d); }
  Action* clone() const override { return create(duration_); }
};

class FadeOut final : public FadeTo {
 public:
  static FadeOut* create(float d);
  // The end value is all that differs from FadeIn. This class neither hides nor removes the node;
  // follow it with Hide or RemoveSelf if that is wanted.
  bool init(float d) { to_ = 0; return initWithDuration(d); }
  Action* clone() const override { return create(duration_); }
};

class TintTo final : public IntervalAction {
 public:
  static TintTo* create(float d, Color3B to);
  bool init(float d, Color3B to) { to_ = to; return initWithDuration(d); }
  void startWithTarget(Node* target) override;
  void update(float t) override;
  Action* clone() const override { return create(duration_, to_); }

 private:
  Color3B from_, to_;
};

// --- composites --------------------------------------------------------------------------------
// Runs its actions one after the other. A frame's time that ends one action carries into the next.
class Sequence final : public IntervalAction {
 public:
  static Sequence* create(std::vector<FiniteTimeAction*> actions);
  // Taking the first action as a named parameter makes an empty list a compile error. Each further
  // argument must be a pointer that converts to FiniteTimeAction*, so a RepeatForever, which has
  // no end, cannot be put in a sequence, and a closing nullptr does not compile either.
  template <class... A>
  static Sequence* create(FiniteTimeAction* first, A*... rest) {
    return create(std::vector<FiniteTimeAction*>{first, rest...});
  }
  bool init(std::vector<FiniteTimeAction*> actions);
  void startWithTarget(Node* target) override;
  // The inherited stop() clears only this object's target_. The parts hold targets of their own,
  // hence the override here and in the other composites.
  void stop() override;
  void update(float t) override;
  // The parts carry their own target and progress, so a clone needs its own copies; with shared
  // parts, two running sequences would overwrite each other's state.
  Action* clone() const override;

 private:
  // Holds a reference to each part, since the create() functions return autoreleased actions that
  // would otherwise not last until the sequence runs.
  std::vector<RefPtr<FiniteTimeAction>> actions_;
  // Durations of 0.5, 1 and 0 s give ends of 0.5, 1.5 and 1.5. An action of zero length shares its
  // end with the one before it, so order must come from the index and not from the time alone.
  std::vector<double> ends_;  // cumulative end time of each action
  std::size_t next_ = 0;      // first action not yet finished
  bool started_ = false;
};

// Runs its actions together; it lasts as long as the longest.
class Spawn final : public IntervalAction {
 public:
  static Spawn* create(std::vector<FiniteTimeAction*> actions);
  template <class... A>
  static Spawn* create(FiniteTimeAction* first, A*... rest) {
    return create(std::vector<FiniteTimeAction*>{first, rest...});
  }
  bool init(std::vector<FiniteTimeAction*> actions);
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Action* clone() const override;

 private:
  std::vector<RefPtr<FiniteTimeAction>> actions_;
  // One flag for each entry of actions_, at the same index. With parts of 0.5 s and 2 s the spawn
  // lasts 2 s; at its t = 0.5 one second has passed, so the first part is already over while the
  // second is halfway.
  std::vector<bool> finished_;
};

// Runs an action `times` times.
class Repeat final : public IntervalAction {
 public:
  // The count is unsigned, so a negative argument turns into a huge number of rounds instead of
  // none.
  static Repeat* create(FiniteTimeAction* action, unsigned times);
  bool init(FiniteTimeAction* action, unsigned times);
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Action* clone() const override;

 private:
  RefPtr<FiniteTimeAction> inner_;
  // Counts the rounds finished in the current run. Three rounds of 0.5 s last 1.5 s; at t = 0.5,
  // 0.75 s have passed, which is one full round and half of the second.
  unsigned times_ = 1, completed_ = 0;
};

// Runs an action again and again until stopped.
class RepeatForever final : public Action {
 public:
  static RepeatForever* create(FiniteTimeAction* action);
  bool init(FiniteTimeAction* action);
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  // Never done, so it ends only when it is removed or its target's actions are.
  bool isDone() const override { return false; }
  Action* clone() const override;

 private:
  RefPtr<FiniteTimeAction> inner_;
  // A clock of its own, as the one in IntervalAction is not inherited here.
  double elapsed_ = 0;
};

// --- easing ------------------------------------------------------------------------------------
// Wraps an interval action and reshapes its time with an easing curve.
class EaseAction : public IntervalAction {
 public:
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  // A borrowed pointer: the wrapper holds the reference, so retain the action if it must outlive
  // the wrapper.
  FiniteTimeAction* getInner() const { return inner_.get(); }

 protected:
  bool initWithAction(FiniteTimeAction* action);
  // Receives the wrapper's linear t and returns the reshaped one. It is const and gets nothing but
  // t, so a curve cannot depend on earlier frames.
  virtual float ease(float t) const = 0;
  RefPtr<FiniteTimeAction> inner_;
};

// Declares a curve without parameters. Keep // comments out of the body: the backslash joins the
// lines first, so such a comment would swallow the rest of the macro.
#define ENGINE_DECLARE_EASE(Name)                                       \
  class Name final : public EaseAction {                                \
   public:                                                              \
    static Name* create(FiniteTimeAction* action);                      \
    bool init(FiniteTimeAction* action) { return initWithAction(action); } \
    Action* clone() const override;                                     \
                                                                        \
   protected:                                                           \
    float ease(float t) const override;                                 \
  };

// The same with an extra rate, which clone() must hand on as well, or the copy would follow
// another curve.
#define ENGINE_DECLARE_RATE_EASE(Name)                                  \
  class Name final : public EaseAction {                                \
   public:                                                              \
    static Name* create(FiniteTimeAction* action, float rate);          \
    bool init(FiniteTimeAction* action, float rate) { rate_ = rate; return initWithAction(action); } \
    Action* clone() const override;                                     \
                                                                        \
   protected:                                                           \
    float ease(float t) const override;                                 \
                                                                        \
   private:                                                             \
    float rate_ = 2;                                                    \
  };

// Each use declares a whole class and already ends in a semicolon. A new entry also needs its
// create(), clone() and ease() defined in a source file, or linking fails.
ENGINE_DECLARE_RATE_EASE(EaseIn)
ENGINE_DECLARE_RATE_EASE(EaseOut)
ENGINE_DECLARE_RATE_EASE(EaseInOut)
ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseSineInOut)

#undef ENGINE_DECLARE_EASE
#undef ENGINE_DECLARE_RATE_EASE

}  // namespace engine
