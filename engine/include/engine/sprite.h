// A picture on screen: a texture file or an atlas frame, with mirroring and a blend mode.
#pragma once

#include <string>

#include "engine/atlas.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

class Sprite : public Node {
 public:
  static Sprite* create();
  // A picture by path: an atlas frame of that name when one is loaded, else the file.
  static Sprite* create(const std::string& path);
  static Sprite* createWithSpriteFrameName(const std::string& frameName);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  static Sprite* createWithTexture(Texture* texture);

  bool init() override;
  bool initWithFile(const std::string& path);
  bool initWithSpriteFrameName(const std::string& frameName);
  bool initWithSpriteFrame(SpriteFrame* frame);
  bool initWithTexture(Texture* texture);

  // Swap the picture; the content size follows the new picture.
  bool setTexture(const std::string& path);
  void setTexture(Texture* texture);
  void setSpriteFrame(SpriteFrame* frame);
  bool setSpriteFrame(const std::string& frameName);
  Texture* getTexture() const { return texture_.get(); }
  SpriteFrame* getSpriteFrame() const { return frame_.get(); }

  void setFlippedX(bool on) { flipX_ = on; }
  void setFlippedY(bool on) { flipY_ = on; }
  bool isFlippedX() const { return flipX_; }
  bool isFlippedY() const { return flipY_; }
  void setBlendMode(BlendMode mode) { blend_ = mode; }
  BlendMode getBlendMode() const { return blend_; }

  void draw(Renderer& renderer, const RenderState& state) override;

 private:
  RefPtr<Texture> texture_;
  RefPtr<SpriteFrame> frame_;
  bool flipX_ = false, flipY_ = false;
  BlendMode blend_ = BlendMode::Normal;
};

}  // namespace engine
