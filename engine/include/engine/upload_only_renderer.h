// A renderer that draws nothing but treats pictures as a GPU backend does: each picture is decoded
// and handed over once per generation (its file pixels then dropped, as after an upload), the
// "upload" is held until the picture is released or nobody else holds it, and no copy of the
// pixels is kept. What remains is the game's own memory without a GL driver's: the host's
// --upload-only mode, for measuring it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/renderer.h"
#include "engine/texture.h"

namespace engine {

class UploadOnlyRenderer final : public Renderer {
 public:
  ~UploadOnlyRenderer() override;
  void beginFrame(Color4B) override {}
  void endFrame() override;
  void drawQuad(const QuadDraw& quad, const RenderState& state) override;
  void drawRect(const Rect&, Color4B, const RenderState&) override {}
  void pushClip(const Rect&) override {}
  void popClip() override {}

  std::size_t uploadedTextureCount() const { return uploads_.size(); }
  std::uint64_t uploadCount() const { return uploadCount_; }  // pictures handed over so far
  // Called after each picture's pixels are read and before a file picture drops them: the moment
  // its decoded pixels cost the most (a measurement samples the heap there).
  void setUploadProbe(std::function<void()> probe) { probe_ = std::move(probe); }

 private:
  struct Upload {
    RefPtr<Texture> hold;
    std::uint64_t generation = 0;
  };
  void purge();
  std::map<const Texture*, Upload> uploads_;
  std::function<void()> probe_;
  std::uint64_t frames_ = 0, releasesSeen_ = 0, uploadCount_ = 0;
};

}  // namespace engine
