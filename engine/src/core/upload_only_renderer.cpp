#include "engine/upload_only_renderer.h"

namespace engine {

UploadOnlyRenderer::~UploadOnlyRenderer() {
  for (auto& [texture, upload] : uploads_) upload.hold->removeBackendHold();
}

void UploadOnlyRenderer::drawQuad(const QuadDraw& quad, const RenderState&) {
  if (!quad.texture) return;
  auto [it, fresh] = uploads_.try_emplace(quad.texture);
  Upload& upload = it->second;
  if (fresh) {
    upload.hold = const_cast<Texture*>(quad.texture);
    upload.hold->addBackendHold();
  }
  quad.texture->markShown();
  if (upload.generation == quad.texture->generation()) return;
  // The upload reads the pixels (decoding a file picture), then a file picture gives them up.
  if (!quad.texture->pixels().empty()) ++uploadCount_;
  if (probe_) probe_();
  upload.generation = quad.texture->generation();
  quad.texture->dropPixels();
}

// The same purge as a GPU backend's: every 300 frames, and as soon as the cache released pictures.
void UploadOnlyRenderer::endFrame() {
  const std::uint64_t releases = TextureCache::instance().releaseCount();
  if (++frames_ % 300 == 0 || releases != releasesSeen_) {
    releasesSeen_ = releases;
    purge();
  }
}

void UploadOnlyRenderer::purge() {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    const Texture& texture = *it->second.hold;
    if (texture.getReferenceCount() == 1 || texture.isReleased()) {
      it->second.hold->removeBackendHold();
      it = uploads_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
