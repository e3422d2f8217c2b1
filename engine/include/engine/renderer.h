// The drawing contract between the scene graph and a rendering backend.
//
// renderScene() walks the running scene in draw order (children sorted by local z, those below 0
// before their parent, the rest after), computes each node's world transform, displayed colour and
// opacity, and asks each visible node to draw itself. Nodes with a non-zero global z order are
// drawn after all others, in increasing global z (stable). Clip rectangles apply to a node's whole
// subtree. Backends implement Renderer; NullRenderer draws nothing and counts calls.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"

namespace engine {

class Texture;

struct RenderState {
  AffineTransform world;  // node space -> world (design) space
  std::uint8_t opacity = 255;
  Color3B color;
};

// A textured quad: `size` points in node space, starting at `origin` (bottom left), showing the
// texture's pixel rectangle `source` (top-left origin, y down, as in the image file).
struct QuadDraw {
  const Texture* texture = nullptr;
  Rect source;
  Vec2 origin;
  Size size;
  bool flipX = false, flipY = false;
  bool sourceRotated = false;  // atlas frame stored rotated 90 degrees clockwise
  BlendMode blend = BlendMode::Normal;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame(Color4B clear) = 0;
  virtual void endFrame() = 0;
  virtual void drawQuad(const QuadDraw& quad, const RenderState& state) = 0;
  // A solid rectangle in node space.
  virtual void drawRect(const Rect& rect, Color4B color, const RenderState& state) = 0;
  // Restricts drawing to a rectangle in world space (intersected with the current clip).
  virtual void pushClip(const Rect& worldRect) = 0;
  virtual void popClip() = 0;
  // Whether a picture stored in pieces is to be drawn whole, as one quad over its drawn size
  // (`source` then in drawn pixels): a backend whose filtering cannot join pieces seamlessly
  // puts the picture together itself (composePicture, texture.h).
  virtual bool drawsPicturesWhole() const { return false; }
};

class NullRenderer final : public Renderer {
 public:
  void beginFrame(Color4B) override { ++frames; }
  void endFrame() override {}
  void drawQuad(const QuadDraw&, const RenderState&) override { ++quads; }
  void drawRect(const Rect&, Color4B, const RenderState&) override { ++rects; }
  void pushClip(const Rect&) override { ++clips; }
  void popClip() override {}
  int frames = 0, quads = 0, rects = 0, clips = 0;
};

// Draws a whole picture over the box of node space at `origin` (bottom left) of `size`: a plain
// picture as one quad, a picture stored in pieces as one quad per piece, each stretched over its
// share of the box, so both draw the same.
void drawPicture(Renderer& renderer, const Texture* texture, Vec2 origin, Size size, bool flipX, bool flipY,
                 BlendMode blend, const RenderState& state);

// Draws the tree under root (normally the running scene) with the given renderer.
void renderScene(Node* root, Renderer& renderer);

}  // namespace engine
