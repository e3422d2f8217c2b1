// Screen capture: the next drawn frame written to a PNG file.
//
// captureScreen() asks for the frame; the host hands each drawn frame (the scene, before the
// platform overlays) to ScreenCapture::frameDrawn, which reads the pixels, writes the files on a
// worker thread and posts each result to the Director's task queue, so the callback always runs
// on the main thread during a later tick. Pending captures count as real-time work
// (realtime_work.h). A relative name lands in the writable folder; a name that is absolute or
// climbs out of that folder with ".." is refused (reported as a failure with the name given).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

using CaptureCallback = std::function<void(bool succeeded, const std::string& path)>;

// Captures the next drawn frame into `filename` in the writable folder.
void captureScreen(CaptureCallback done, const std::string& filename);

// Writes RGBA rows (top to bottom, straight alpha) to a PNG file. False on any error.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

// Reads the drawn frame: width, height and RGBA rows top to bottom. False when it cannot.
using FrameReader = std::function<bool(int& width, int& height, std::vector<std::uint8_t>& rgba)>;

class ScreenCapture {
 public:
  static ScreenCapture& instance();
  ~ScreenCapture();

  // Queues a capture of the next drawn frame into `fullPath` (no folder rules applied here).
  void requestPath(const std::string& fullPath, CaptureCallback done);
  // Serves every queued request with this frame. Returns the number served.
  std::size_t frameDrawn(const FrameReader& read);
  std::size_t queued() const;
  // Waits for the files being written (tests and shutdown).
  void waitForWriters();

 private:
  struct Request {
    std::string path;
    CaptureCallback done;
  };
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::thread> writers_;
};

}  // namespace engine
