/*
 * Builds a scene that exercises the engine's drawing, actions, input, sound and overlays without
 * needing game content. Launch sets the resolution and the frame rate, then creates the scene,
 * which adds moving decoration first and a layer with the text field and buttons above it. Missing
 * pictures are replaced by shapes drawn here; without a font the labels and the field are left
 * out, while the buttons still work. Results of taps, typing, the video, the capture and the time
 * away go to preferences and are flushed at once.
 */
#include "demo_app.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/capture.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "engine/text_field.h"
#include "engine/texture.h"
#include "engine/touch.h"
#include "fonts.h"

namespace host {

namespace {

// A filled disc (or a rounded box when `box`) of one colour, with a soft edge.
engine::Texture* shapeTexture(const std::string& key, int w, int h, engine::Color3B c, bool box) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  // The corner radius is a quarter of the shorter side: 22.5 for a 300 × 90 button.
  const float rx = w / 2.0f, ry = h / 2.0f, corner = std::min(w, h) * 0.25f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float inside;
      // Measured from the centre of the pixel to the centre of the shape, hence the added half.
      const float px = x + 0.5f - rx, py = y + 0.5f - ry;
      if (box) {
        // How far the pixel lies beyond the inner box whose corners are the centres of the
        // rounding circles. In a 300 × 90 box the corner pixel gives 22 and 22, a distance of
        // about 31.1, so inside is about −8.6 and the pixel is clear; the pixel halfway down the
        // left edge gives 22 and 0, so inside is 0.5 and it is opaque.
        const float qx = std::max(std::abs(px) - (rx - corner), 0.0f), qy = std::max(std::abs(py) - (ry - corner), 0.0f);
        inside = corner - std::sqrt(qx * qx + qy * qy);
      } else {
        // Scaling y by rx / ry makes this an ellipse when the sides differ; with equal sides it is
        // a plain circle.
        inside = rx - std::sqrt(px * px + py * py * (rx * rx) / (ry * ry));
      }
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      // The edge fades over one pixel: inside −0.5 gives alpha 0, 0 gives 127, and 0.5 or more
      // gives 255.
      p[3] = std::uint8_t(std::clamp(inside + 0.5f, 0.0f, 1.0f) * 255);
    }
  }
  return engine::Texture::createFromPixels(key, w, h, std::move(rgba));
}

// Up to `limit` small pictures of the first content folder that has any, by relative path, in name
// order.
std::vector<std::string> contentPictures(std::size_t limit) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const std::string& root : engine::Files::instance().getSearchPaths()) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    // The error_code forms keep an unreadable folder from throwing; the walk of this root then
    // ends and what was found so far is kept.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      int w = 0, h = 0;
      // Small pictures only: the demo turns and skews them in the middle of the screen.
      if (it->path().extension() == ".png" && engine::readPngSize(it->path().string(), w, h) && w <= 256 && h <= 256)
        found.push_back(fs::relative(it->path(), root, ec).string());
      if (found.size() >= 400) break;
    }
    // Stopping at the first root with pictures means all the returned paths are relative to the
    // same root.
    if (!found.empty()) break;
  }
  // Directory order is unspecified, so the names are sorted before the list is cut to the limit.
  std::sort(found.begin(), found.end());
  if (found.size() > limit) found.resize(limit);
  return found;
}

// Returns nullptr when there is no font, so callers check the result before using it.
engine::Label* makeLabel(const std::string& fontPath, const std::string& text, float size) {
  if (fontPath.empty()) return nullptr;
  auto* label = engine::Label::createWithTTF(text, fontPath, size);
  label->setAlignment(engine::TextAlignment::Center);
  return label;
}

// A button whose picture is a rounded box made here, registered as an atlas frame.
engine::Button* addButton(engine::Node* parent, const std::string& fontPath, const std::string& name,
                          const std::string& caption, engine::Vec2 pos, engine::Color3B color,
                          std::function<void(engine::Node*)> onClick) {
  // The button's name also forms the frame and texture key (Button_Demo gives
  // demo/Button_Demo.png), so two buttons need different names.
  const std::string frame = "demo/" + name + ".png";
  auto* picture = shapeTexture(frame, 300, 90, color, true);
  // Must come before the button is created, which refers to the picture by this frame name.
  engine::SpriteFrameCache::instance().addSpriteFrame(engine::SpriteFrame::create(picture, {0, 0, 300, 90}), frame);
  auto* button = engine::Button::create(frame, "", "", engine::PictureSource::AtlasFrame);
  button->setName(name);
  button->setPosition(pos);
  parent->addChild(button);
  if (auto* label = makeLabel(fontPath, caption, 34)) {
    label->setPosition(150, 45);
    button->addChild(label);
  }
  // The button is shrunk while pressed and while a moving finger still has it highlighted; sliding
  // off it or any other event brings it back to full size.
  button->addTouchEventListener([](engine::Button* b, engine::ButtonTouchEvent e) {
    b->setScale(e == engine::ButtonTouchEvent::Began || (e == engine::ButtonTouchEvent::Moved && b->isHighlighted()) ? 0.94f : 1.0f);
  });
  button->addClickEventListener([onClick = std::move(onClick)](engine::Button* b) { onClick(b); });
  return button;
}

void addDecor(engine::Scene* scene, engine::Size size) {
  const std::vector<std::string> pictures = contentPictures(6);
  // Falls back to a drawn disc both when there are too few pictures and when one yields no
  // texture, so it is the disc's key that carries the index: each fallback has its own colour.
  auto picture = [&](std::size_t i, engine::Color3B fallback) -> engine::Sprite* {
    if (i < pictures.size()) {
      if (auto* s = engine::Sprite::create(pictures[i]); s && s->getTexture()) return s;
    }
    return engine::Sprite::createWithTexture(shapeTexture("demo-disc-" + std::to_string(i), 96, 96, fallback, false));
  };
  auto* spin = picture(0, {250, 200, 80});
  spin->setName("Sprite_Spin");
  spin->setPosition(size.width * 0.25f, size.height * 0.66f);
  spin->runAction(engine::RepeatForever::create(engine::RotateBy::create(4, 360)));
  scene->addChild(spin);

  auto* skew = picture(1, {120, 220, 140});
  skew->setName("Sprite_Skew");
  skew->setPosition(size.width * 0.75f, size.height * 0.66f);
  // The two skews cancel out, so repeating them forever does not add up to a growing slant.
  skew->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::SkewBy::create(1, 25, 0), engine::SkewBy::create(1, -25, 0))));
  scene->addChild(skew);

  auto* flash = picture(2, {255, 120, 200});
  flash->setName("Sprite_Flash");
  flash->setBlendMode(engine::BlendMode::Additive);
  flash->setPosition(size.width * 0.5f, size.height * 0.575f);
  flash->setScale(1.3f);
  flash->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::FadeTo::create(0.8f, 60), engine::FadeTo::create(0.8f, 255))));
  scene->addChild(flash);

  auto* ball = engine::Sprite::createWithTexture(shapeTexture("demo-ball", 64, 64, {240, 240, 255}, false));
  ball->setName("Sprite_Ball");
  ball->setPosition(size.width / 2, 48);
  scene->addChild(ball);
  // The listener captures the ball as a bare pointer, so it must not be called after the ball is
  // gone.
  auto* tilt = engine::AccelerationListener::create([ball, size](const engine::Acceleration& a) {
    const engine::Vec2 p = ball->getPosition() + engine::Vec2(float(a.x), float(a.y)) * 12;
    // The margin of 32 is half the ball's 64, which keeps the whole ball on screen. A reading of x
    // = 1 moves it 12 points, from 320 to 332. The clamp needs a visible area of at least 64 × 64.
    ball->setPosition(std::clamp(p.x, 32.0f, size.width - 32), std::clamp(p.y, 32.0f, size.height - 32));
  });
  engine::Director::instance().getAccelerometer().addListener(tilt, ball);
  engine::Director::instance().getAccelerometer().setEnabled(true);
}

// A one-line field under the title; Return stores what was typed in the preference "demoTyped"
// and puts it on the clipboard.
void addTextField(engine::Node* parent, const std::string& fontPath, engine::Size size) {
  if (fontPath.empty()) return;
  const engine::Vec2 at(size.width / 2, size.height - 165);
  // The border is 8 points larger than the fill each way, so a rim of 4 points shows around the
  // field; it is added first so that the fill comes over it.
  auto* border = engine::Sprite::createWithTexture(shapeTexture("demo-field-border", 448, 72, {120, 130, 180}, true));
  border->setPosition(at);
  parent->addChild(border);
  auto* fill = engine::Sprite::createWithTexture(shapeTexture("demo-field-fill", 440, 64, {252, 248, 240}, true));
  fill->setPosition(at);
  parent->addChild(fill);
  auto* field = engine::TextField::create({440, 64}, fontPath, 32);
  field->setName("TextField_Demo");
  field->setPosition(at);
  field->setPlaceholder("Type here");
  field->setMaxLength(16);
  field->setOnSubmit([](engine::TextField* f) {
    auto& prefs = engine::Preferences::instance();
    prefs.setStringForKey("demoTyped", f->getString());
    prefs.flush();
    engine::TextInput::instance().setClipboardText(f->getString());
  });
  parent->addChild(field);
}

// The generated click effect (content step); a missing file is still a recorded play request.
constexpr const char* kTapSound = "sounds/se/01.mp3";

}  // namespace

DemoScene* DemoScene::create(const std::string& fontPath) { return engine::create<DemoScene>(fontPath); }

bool DemoScene::init(const std::string& fontPath) {
  if (!Scene::init()) return false;
  // The layout is derived from this size, so the design resolution has to be set before the scene
  // is created.
  const engine::Size size = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({28, 36, 64, 255}, size.width, size.height));
  addDecor(this, size);

  if (auto* title = makeLabel(fontPath, "Velmora", 64)) {
    title->setName("Text_Title");
    title->setPosition(size.width / 2, size.height - 80);
    addChild(title);
  }
  auto* layer = engine::Layer::create();
  layer->setName("Layer_Demo");
  addChild(layer, 1);
  addTextField(layer, fontPath, size);

  // May be null without a font; the tap handler below captures the pointer and checks it on each
  // tap.
  engine::Label* taps = makeLabel(fontPath, "Taps: 0", 34);
  if (taps) {
    taps->setName("Text_Taps");
    taps->setPosition(size.width / 2, size.height * 0.48f);
    layer->addChild(taps);
  }
  addButton(layer, fontPath, "Button_Demo", "Tap me", {size.width / 2, size.height * 0.40f}, {90, 150, 240},
            [taps](engine::Node* button) {
              auto& prefs = engine::Preferences::instance();
              // Counting goes on from the stored value, so it carries over between runs: 7 in the
              // preferences becomes 8.
              const int n = prefs.getIntegerForKey("demoTaps", 0) + 1;
              prefs.setIntegerForKey("demoTaps", n);
              engine::audioEngine().play(kTapSound);
              prefs.flush();
              if (taps) taps->setString("Taps: " + std::to_string(n));
              button->runAction(engine::Sequence::create(engine::ScaleTo::create(0.08f, 1.1f),
                                                         engine::ScaleTo::create(0.12f, 1.0f)));
            });
  addButton(layer, fontPath, "Button_Message", "Message", {size.width / 2, size.height * 0.31f}, {230, 150, 70},
            [](engine::Node*) { engine::overlays().showMessageBox("Velmora", "Hello from the demo."); });
  addButton(layer, fontPath, "Button_Reward", "Reward video", {size.width / 2, size.height * 0.22f}, {120, 190, 90},
            [](engine::Node*) {
              engine::overlays().showRewardVideo([](bool completed) {
                auto& prefs = engine::Preferences::instance();
                prefs.setStringForKey("demoReward", completed ? "completed" : "closed");
                prefs.flush();
              });
            });
  addButton(layer, fontPath, "Button_Capture", "Capture", {size.width / 2, size.height * 0.13f}, {180, 110, 200},
            [](engine::Node*) {
              engine::captureScreen(
                  [](bool ok, const std::string& path) {
                    auto& prefs = engine::Preferences::instance();
                    prefs.setStringForKey("demoCapture", ok ? path : "failed");
                    prefs.flush();
                  },
                  "demo-capture.png");
            });
  return true;
}

bool DemoApplication::applicationDidFinishLaunching() {
  auto& director = engine::Director::instance();
  // Comes before DemoScene::create, whose init reads the visible size.
  if (auto* view = director.getView()) view->setDesignResolutionFixedWidth({640, 960});
  director.setAnimationInterval(1.0f / 30);
  director.runWithScene(DemoScene::create(findDefaultFontPath()));
  return true;
}

void DemoApplication::applicationDidEnterBackground() {
  engine::Director::instance().stopAnimation();
  auto& prefs = engine::Preferences::instance();
  // Flushed right away, so the time is kept even if the process ends while in the background.
  prefs.setIntegerForKey("demoBackgroundAt", int(engine::wallClock().now()));
  prefs.flush();
}

void DemoApplication::applicationWillEnterForeground() {
  engine::Director::instance().startAnimation();
  auto& prefs = engine::Preferences::instance();
  // With no stored time the default is the present moment, which makes the time away about zero
  // instead of the whole clock value. Stored 1000 and now 1010 give 10.
  const auto away = engine::wallClock().now() - prefs.getIntegerForKey("demoBackgroundAt", int(engine::wallClock().now()));
  prefs.setIntegerForKey("demoSecondsAway", int(away));
  prefs.flush();
}

}  // namespace host
