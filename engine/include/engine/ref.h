// Reference counting for engine objects.
//
// Every engine object (nodes, actions, textures, game objects built on them) derives from Ref.
// A new object starts with one reference owned by its creator. create() hands that reference to
// the autorelease pool, which drops it at the end of the current frame (Director::tick) unless
// some holder has retained the object by then. RefPtr<T> is the owning smart pointer.
// Not thread-safe: objects live on the main thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  virtual ~Ref() = default;

  void retain() { ++refCount_; }
  // Drops one reference; the object is deleted when the last one goes.
  void release();
  // Puts the creation reference into the current autorelease pool. Returns this.
  Ref* autorelease();
  std::uint32_t getReferenceCount() const { return refCount_; }

 private:
  std::uint32_t refCount_ = 1;
};

// Collects references to drop at a well-defined moment (the end of every frame).
class AutoreleasePool {
 public:
  static AutoreleasePool& current();
  void add(Ref* object) { objects_.push_back(object); }
  // Releases every collected reference. Objects released here may add new ones; those wait for
  // the next drain.
  void drain();
  bool contains(const Ref* object) const;
  std::size_t size() const { return objects_.size(); }

 private:
  std::vector<Ref*> objects_;
};

// Owning pointer: retains on copy/assignment, releases on destruction.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }  // NOLINT: implicit by design
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}  // NOLINT
  ~RefPtr() { if (p_) p_->release(); }
  RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const RefPtr& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }
  void reset() { RefPtr().swap(*this); }
  void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

// Constructs T, calls its init(args...) and autoreleases it. Returns nullptr (and deletes the
// object) when init fails. This is the body of every static create().
template <class T, class... Args>
T* create(Args&&... args) {
  T* object = new T();
  if (!object->init(std::forward<Args>(args)...)) {
    delete object;
    return nullptr;
  }
  object->autorelease();
  return object;
}

}  // namespace engine
