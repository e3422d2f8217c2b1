/*
 * Turns requests for a picture of the screen into PNG files. Requests wait under a mutex until
 * frameDrawn takes them all, reads the frame once and leaves the encoding to a writer thread,
 * which posts each result to the director's task queue. Each queued request counts as real-time
 * work until its result is posted.
 */
#include "engine/capture.h"

#include <png.h>

#include <filesystem>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/realtime_work.h"

namespace engine {

namespace {

// A name stays inside the writable folder when it is relative and never climbs with "..".
bool staysInside(const std::string& name) {
  if (name.empty()) return false;
  const std::filesystem::path p(name);
  if (p.is_absolute() || p.has_root_name()) return false;
  for (const auto& part : p) {
    // Refuses every "..", even one that would resolve inside, as in "shots/../a.png".
    if (part == "..") return false;
  }
  // A name ending in a slash, such as "shots/", has no file name and is refused.
  return p.has_filename();
}

void report(CaptureCallback done, bool ok, std::string path) {
  Director::instance().getTaskQueue().post([done = std::move(done), ok, path = std::move(path)] {
    if (done) done(ok, path);
  });
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  // Four bytes per pixel, so 2 by 3 pixels need at least 24. Widening before multiplying keeps
  // large sizes from overflowing int.
  if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), width * 4, nullptr) != 0;
  png_image_free(&image);
  if (!ok) {
    // Clears away a partly written file; the error code form does not throw if there is none.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return ok;
}

void captureScreen(CaptureCallback done, const std::string& filename) {
  if (!staysInside(filename)) {
    report(std::move(done), false, filename);
    return;
  }
  ScreenCapture::instance().requestPath(Files::instance().getWritablePath() + filename, std::move(done));
}

ScreenCapture& ScreenCapture::instance() {
  static ScreenCapture capture;
  return capture;
}

ScreenCapture::~ScreenCapture() { waitForWriters(); }

void ScreenCapture::requestPath(const std::string& fullPath, CaptureCallback done) {
  // Balanced by the end() in the writer thread, once per request.
  RealTimeWork::begin();
  std::lock_guard lock(mutex_);
  requests_.push_back({fullPath, std::move(done)});
}

std::size_t ScreenCapture::queued() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t ScreenCapture::frameDrawn(const FrameReader& read) {
  std::vector<Request> requests;
  {
    std::lock_guard lock(mutex_);
    // Requests made after this swap wait for the next frame.
    requests.swap(requests_);
  }
  if (requests.empty()) return 0;
  // Must run without mutex_ held, because waitForWriters locks it too.
  waitForWriters();

  struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
  };
  auto frame = std::make_shared<Frame>();
  // A failed read still goes to the writer, so every request gets its answer, with ok false.
  const bool haveFrame = read && read(frame->width, frame->height, frame->rgba);
  const std::size_t served = requests.size();
  std::lock_guard lock(mutex_);
  writers_.emplace_back([frame, haveFrame, requests = std::move(requests)]() mutable {
    for (auto& r : requests) {
      const bool ok = haveFrame && writePng(r.path, frame->width, frame->height, frame->rgba);
      report(std::move(r.done), ok, r.path);
      RealTimeWork::end();
    }
  });
  return served;
}

void ScreenCapture::waitForWriters() {
  std::vector<std::thread> writers;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that the joins run without holding the lock.
    writers.swap(writers_);
  }
  for (auto& t : writers) t.join();
}

}  // namespace engine
