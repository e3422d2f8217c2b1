// A push button: a picture that reports a click when a touch that began on it ends on it.
//
// The normal picture (a file or an atlas frame) sets the content size; an optional pressed picture
// shows while the finger is on the button and an optional disabled picture while it is disabled.
// The button listens with scene-graph priority and swallows the touches it takes, so nodes below
// it do not hear them. It takes a touch only while it is running, touch-enabled, enabled, visible
// together with all its ancestors, and the touch lies inside its rectangle and inside every
// ancestor's clip rectangle. A button inside a TableView shares its touches with the table instead:
// a drag that starts on it scrolls the table, and a touch the table took as a drag is no click.
// The handlers run on the main thread inside touch dispatch; they may remove the button (or its
// whole screen).
#pragma once

#include <functional>
#include <string>

#include "engine/atlas.h"
#include "engine/node.h"
#include "engine/texture.h"
#include "engine/touch.h"

namespace engine {

class TableView;

// Where a picture comes from: a file by path, or an atlas frame by name.
enum class PictureSource { File, AtlasFrame };

enum class ButtonTouchEvent { Began, Moved, Ended, Cancelled };

class Button : public Node {
 public:
  using ClickHandler = std::function<void(Button*)>;
  using TouchHandler = std::function<void(Button*, ButtonTouchEvent)>;

  static Button* create();
  // Pressed and disabled pictures are optional (empty).
  static Button* create(const std::string& normal, const std::string& pressed = "",
                        const std::string& disabled = "", PictureSource source = PictureSource::File);
  bool init() override;
  bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
            PictureSource source);

  // Each returns false (and logs) when the picture is not found; the old picture stays then.
  bool loadTextureNormal(const std::string& picture, PictureSource source = PictureSource::File);
  bool loadTexturePressed(const std::string& picture, PictureSource source = PictureSource::File);
  bool loadTextureDisabled(const std::string& picture, PictureSource source = PictureSource::File);
  SpriteFrame* getNormalPicture() const { return normal_.get(); }
  SpriteFrame* getPressedPicture() const { return pressed_.get(); }

  // Called after a release inside a press that began inside.
  void addClickEventListener(ClickHandler handler) { onClick_ = std::move(handler); }
  // Called for every phase of a touch the button took.
  void addTouchEventListener(TouchHandler handler) { onTouch_ = std::move(handler); }

  void setTouchEnabled(bool on);
  bool isTouchEnabled() const { return touchEnabled_; }
  // A disabled button shows its disabled picture (when it has one) and takes no touches.
  void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  // True while a taken touch is on the button.
  bool isHighlighted() const { return highlighted_; }
  // True when a touch at this world point would be taken now.
  bool hitTest(Vec2 worldPoint) const;

  void onEnter() override;
  void onExit() override;
  void draw(Renderer& renderer, const RenderState& state) override;

 private:
  bool takeTouch(Touch* touch);
  void touchMoved(Touch* touch);
  void touchEnded(Touch* touch);
  void touchCancelled(Touch* touch);
  void notify(ButtonTouchEvent event);
  TableView* scrollingAncestor() const;

  RefPtr<SpriteFrame> normal_, pressed_, disabled_;
  RefPtr<TouchListener> listener_;
  ClickHandler onClick_;
  TouchHandler onTouch_;
  bool touchEnabled_ = true;
  bool enabled_ = true;
  bool highlighted_ = false;
};

// The picture at `path` as a frame: for AtlasFrame only a loaded atlas frame; for File an atlas
// frame of that name when one is loaded (frame names are picture paths, as for Sprite), else the
// whole file. nullptr when none exists, and for a file stored in pieces (texture.h), which no
// single frame shows.
SpriteFrame* resolvePicture(const std::string& path, PictureSource source);

}  // namespace engine
