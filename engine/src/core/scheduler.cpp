/*
 * Calls back targets each frame or at intervals. A schedule is known by its target and key, and
 * the empty key marks the frame update. While update walks entries_, additions wait in pending_
 * and removals only set a flag; both are settled at the end of the walk. Pausing belongs to the
 * target, so it holds back all of its schedules at once.
 */
#include "engine/scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Allows for rounding in summed frame times: at 0.49995 an interval of 0.5 already fires.
constexpr double kEpsilon = 1e-4;
}

Scheduler::Entry* Scheduler::find(const void* target, const std::string& key) {
  for (auto* list : {&entries_, &pending_})
    for (auto& e : *list)
      if (!e.removed && e.target == target && e.key == key) return &e;
  return nullptr;
}

const Scheduler::Entry* Scheduler::find(const void* target, const std::string& key) const {
  return const_cast<Scheduler*>(this)->find(target, key);
}

void Scheduler::add(Entry e) {
  e.serial = ++serial_;
  // A new schedule with the same target and key replaces the old one.
  if (Entry* old = find(e.target, e.key)) old->removed = true;
  if (updating_) {
    // Growing entries_ during the walk could move its elements and break the reference update
    // holds. The new entry first runs in the next update.
    pending_.push_back(std::move(e));
  } else {
    entries_.push_back(std::move(e));
  }
}

void Scheduler::scheduleUpdate(const void* target, Callback fn, bool paused) {
  Entry e;
  e.target = target;
  e.fn = std::move(fn);
  e.interval = 0;
  add(std::move(e));
  if (paused) pauseTarget(target);
}

void Scheduler::unscheduleUpdate(const void* target) { unschedule(target, std::string()); }

void Scheduler::schedule(const void* target, const std::string& key, Callback fn, float interval,
                         unsigned repeat, float delay, bool paused) {
  Entry e;
  e.target = target;
  e.key = key.empty() ? std::string("_") : key;  // the empty key belongs to the frame update
  e.fn = std::move(fn);
  e.interval = interval;
  e.repeat = repeat;
  e.delay = delay;
  add(std::move(e));
  if (paused) pauseTarget(target);
}

void Scheduler::unschedule(const void* target, const std::string& key) {
  if (Entry* e = find(target, key)) e->removed = true;
  // During the walk erasing would shift the indices, so update compacts at its end.
  if (!updating_) compact();
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const {
  return find(target, key) != nullptr;
}

void Scheduler::unscheduleAllForTarget(const void* target) {
  for (auto* list : {&entries_, &pending_})
    for (auto& e : *list)
      if (e.target == target) e.removed = true;
  // Otherwise a new target at the same address would start out paused.
  pausedTargets_.erase(target);
  if (!updating_) compact();
}

void Scheduler::pauseTarget(const void* target) { pausedTargets_[target] = 1; }
void Scheduler::resumeTarget(const void* target) { pausedTargets_.erase(target); }
bool Scheduler::isTargetPaused(const void* target) const { return pausedTargets_.count(target) != 0; }

void Scheduler::compact() {
  std::erase_if(entries_, [](const Entry& e) { return e.removed; });
  std::erase_if(pending_, [](const Entry& e) { return e.removed; });
}

void Scheduler::update(float frameDt) {
  const float dt = frameDt * timeScale_;
  updating_ = true;
  // Frame updates run before interval schedules, each group in the order of scheduling.
  for (int pass = 0; pass < 2; ++pass) {
    const bool framePass = pass == 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.removed || e.key.empty() != framePass || isTargetPaused(e.target)) continue;
      if (framePass) {
        Callback fn = e.fn;  // the callback may unschedule itself
        fn(dt);
        continue;
      }
      e.elapsed += dt;
      // The delay replaces the interval for the first call only: delay 2 and interval 1 fire after
      // 2, then after 1 more each time.
      const float threshold = (e.timesFired == 0 && e.delay > 0) ? e.delay : e.interval;
      if (e.elapsed + kEpsilon < threshold) continue;
      const float elapsed = static_cast<float>(e.elapsed);
      // The surplus goes to the callback and is not carried over. A step of 0.35 with an interval
      // of 0.1 gives one call with 0.35.
      e.elapsed = 0;
      ++e.timesFired;
      // A repeat of 2 gives three calls, as the third is the first with timesFired above 2.
      const bool last = e.repeat != kRepeatForever && e.timesFired > e.repeat;
      Callback fn = e.fn;
      // Flagged before the call, so the callback can schedule the same key again without the new
      // entry being hit.
      if (last) e.removed = true;
      fn(elapsed);
    }
  }
  updating_ = false;
  for (auto& e : pending_) entries_.push_back(std::move(e));
  pending_.clear();
  compact();
}

}  // namespace engine
