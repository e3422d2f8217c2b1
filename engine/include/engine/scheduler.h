// Per-frame updates and interval schedules.
//
// Targets are registered in order and served in that order every frame, so a replay with the same
// inputs calls them in the same order. An interval callback gets the time since its previous call
// (or since it was scheduled), not the interval. A schedule fires when the accumulated time reaches
// its interval within 1e-4 s, so float frame lengths (1/30 s) that sum to 0.49999997 still fire
// every 15th frame at 0.5 s. Callbacks may schedule and unschedule anything, themselves included;
// such changes take effect from the next frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler {
 public:
  using Callback = std::function<void(float)>;
  static constexpr unsigned kRepeatForever = 0xffffffffu;

  // Calls fn(dt) once per frame for target. Frame updates run before interval schedules.
  void scheduleUpdate(const void* target, Callback fn, bool paused);
  void unscheduleUpdate(const void* target);
  // Calls fn(elapsed) every interval seconds after an initial delay, repeat+1 times in all
  // (kRepeatForever: until unscheduled). Replaces a schedule of the same target and key.
  void schedule(const void* target, const std::string& key, Callback fn, float interval,
                unsigned repeat, float delay, bool paused);
  void unschedule(const void* target, const std::string& key);
  bool isScheduled(const void* target, const std::string& key) const;
  void unscheduleAllForTarget(const void* target);

  void pauseTarget(const void* target);
  void resumeTarget(const void* target);
  bool isTargetPaused(const void* target) const;

  // Advances every schedule by dt.
  void update(float dt);

  // Scales dt for everything this scheduler drives (1 = real time).
  void setTimeScale(float s) { timeScale_ = s; }

 private:
  struct Entry {
    const void* target;
    std::string key;  // empty for the per-frame update
    Callback fn;
    float interval = 0;
    float delay = 0;
    unsigned repeat = kRepeatForever;
    unsigned timesFired = 0;
    double elapsed = 0;
    bool delayed = false;
    bool removed = false;
    std::uint64_t serial = 0;
  };
  Entry* find(const void* target, const std::string& key);
  const Entry* find(const void* target, const std::string& key) const;
  void add(Entry e);
  void compact();

  std::vector<Entry> entries_;  // per-frame updates first, then interval schedules; each in order
  std::unordered_map<const void*, int> pausedTargets_;
  std::uint64_t serial_ = 0;
  bool updating_ = false;
  std::vector<Entry> pending_;
  float timeScale_ = 1;
};

}  // namespace engine
