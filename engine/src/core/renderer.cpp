/*
 * Draws a node tree by walking it from the root, passing world transforms down and drawing each
 * visible node between its children of negative and of other local z. Nodes with a global z are
 * set aside and drawn after the walk. drawPicture turns one picture into one quad, or into a quad
 * for each piece it is stored in.
 */
#include "engine/renderer.h"

#include <algorithm>

#include "engine/texture.h"

namespace engine {

namespace {

struct Deferred {
  // A plain pointer, so the tree must keep its nodes until flushDeferred is done.
  Node* node;
  RenderState state;
  float globalZ;
  std::size_t order;
};

class SceneWalk {
 public:
  explicit SceneWalk(Renderer& r) : renderer_(r) {}

  void visit(Node* node, const AffineTransform& parentWorld) {
    // Hides the whole subtree, since the children are visited only from here.
    if (!node->isVisible()) return;
    RenderState state;
    state.world = node->getNodeToParentTransform().then(parentWorld);
    state.opacity = node->getDisplayedOpacity();
    state.color = node->getDisplayedColor();

    Rect clip;
    const bool clips = node->getClipRect(clip);
    if (clips) renderer_.pushClip(state.world.applyToRect(clip));

    const auto& children = node->getChildren();
    std::size_t i = 0;
    // The children are sorted by z, so the negative ones come first and end up behind the node:
    // with -1, 0, 2 one is drawn before it and two after.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visit(children[i].get(), state.world);
    drawSelf(node, state);
    for (; i < children.size(); ++i) visit(children[i].get(), state.world);

    if (clips) renderer_.popClip();
  }

  void flushDeferred() {
    // Stable, so nodes with the same global z keep the order of the walk.
    std::stable_sort(deferred_.begin(), deferred_.end(),
                     [](const Deferred& a, const Deferred& b) { return a.globalZ < b.globalZ; });
    for (auto& d : deferred_) d.node->draw(renderer_, d.state);
  }

 private:
  void drawSelf(Node* node, const RenderState& state) {
    if (node->getGlobalZOrder() != 0) {
      deferred_.push_back({node, state, node->getGlobalZOrder(), deferred_.size()});
      return;
    }
    node->draw(renderer_, state);
  }

  Renderer& renderer_;
  std::vector<Deferred> deferred_;
};

}  // namespace

void drawPicture(Renderer& renderer, const Texture* texture, Vec2 origin, Size size, bool flipX, bool flipY,
                 BlendMode blend, const RenderState& state) {
  if (!texture) return;
  QuadDraw q;
  q.texture = texture;
  q.flipX = flipX;
  q.flipY = flipY;
  q.blend = blend;
  if (!texture->isStoredInPieces() || renderer.drawsPicturesWhole()) {
    q.source = Rect({0, 0}, texture->isStoredInPieces()
                                ? texture->getContentSize()
                                : Size(float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
    q.origin = origin;
    q.size = size;
    renderer.drawQuad(q, state);
    return;
  }
  const Size drawn = texture->getContentSize();
  // With a drawn width of 100 in a box of 200, sx is 2: a piece at x 10 to 30 starts at 20 and is
  // 40 wide. Flipped, its left edge is 100 - 30 = 70, which gives 140.
  const float sx = size.width / drawn.width, sy = size.height / drawn.height;
  for (const PicturePiece& piece : texture->pieces()) {
    // The piece's place in the box (y up), mirrored with the picture.
    const Rect& t = piece.target;
    const float left = flipX ? drawn.width - t.maxX() : t.minX();
    // Piece targets count y from the top, the box from the bottom: in a height of 100, a piece at
    // y 0 to 20 has its bottom at 80, or at 0 when flipped.
    const float bottom = flipY ? t.minY() : drawn.height - t.maxY();
    q.source = piece.source;
    q.origin = {origin.x + left * sx, origin.y + bottom * sy};
    q.size = {t.size.width * sx, t.size.height * sy};
    renderer.drawQuad(q, state);
  }
}

void renderScene(Node* root, Renderer& renderer) {
  if (!root) return;
  SceneWalk walk(renderer);
  walk.visit(root, AffineTransform::identity());
  walk.flushDeferred();
}

}  // namespace engine
