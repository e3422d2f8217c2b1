/*
 * Draws message and choice boxes, toasts, a progress spinner, an interstitial and a reward video
 * over the application, and takes the touches meant for them. The show methods only queue an entry
 * or set state; update() runs the clocks, touch() closes or answers, and draw() paints. Messages,
 * choices and toasts are queues of which the front entry is shown. draw() stores the visible size
 * that the box methods compute from, so a touch is tested against the layout of the last drawn
 * frame. Answers go through the director's task queue instead of being called from inside touch()
 * or update().
 */
#include "drawn_overlays.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "engine/texture.h"

namespace host {

namespace {

constexpr float kCloseSize = 72;
constexpr float kMessageHeight = 240;
constexpr float kTitleSize = 40;
constexpr float kTextSize = 28;
constexpr float kChoiceGap = 24;
constexpr float kAdCardHeight = 640;
const engine::Color4B kInk{90, 58, 46, 255};
const engine::Color3B kTitleColour{90, 58, 46};
const engine::Color3B kTextColour{120, 84, 66};
const std::string kAdBackdrop = "csb2/overlay/ad_bg.png";
const std::string kAdCard = "csb2/overlay/ad_card.png";
const std::string kVideoBackdrop = "csb2/overlay/video_bg.png";
const std::string kVideoCard = "csb2/overlay/video_card.png";
const std::string kCloseButton = "csb2/overlay/close_btn.png";
const std::string kMessageWindow = "csb2/overlay/message_win.png";
const std::string kChoiceYes = "csb2/overlay/choice_yes.png";
const std::string kChoiceNo = "csb2/overlay/choice_no.png";
constexpr float kChoiceButtonHeight = 64;
// A toast: its text size, the padding round the text, and the gap under it to the bottom edge:
// low on the screen, where a phone shows one and where panels keep no fields or buttons.
constexpr float kToastTextSize = 24;
constexpr engine::Size kToastPadding{28, 12};
constexpr float kToastBottom = 20;

// Turns about the local origin, then moves to `origin`. At 90 degrees the local x axis (1, 0)
// becomes (0, −1), which points down because y runs upwards here.
engine::RenderState at(engine::Vec2 origin, float degreesClockwise = 0) {
  const float r = degreesClockwise * 3.14159265f / 180;
  engine::RenderState s;
  s.world = {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), origin.x, origin.y};
  return s;
}

}  // namespace

DrawnOverlays::DrawnOverlays(std::string fontPath) : fontPath_(std::move(fontPath)) {}

DrawnOverlays::~DrawnOverlays() = default;

// Returns nullptr without a font path; drawText skips a null label, so the boxes still appear,
// only without words.
engine::Label* DrawnOverlays::text(const std::string& s, float size) {
  if (fontPath_.empty()) return nullptr;
  auto* label = engine::Label::createWithTTF(s, fontPath_, size);
  if (label) label->setAlignment(engine::TextAlignment::Center);
  return label;
}

void DrawnOverlays::showMessageBox(const std::string& title, const std::string& body) {
  Message m;
  m.shown = {title, body};
  m.title = text(title, kTitleSize);
  m.text = text(body, kTextSize);
  // Logged when asked for, not when it reaches the front, so takeShownMessages() also reports
  // boxes still waiting in the queue.
  log_.push_back(m.shown);
  messages_.push_back(std::move(m));
}

void DrawnOverlays::showChoiceBox(const std::string& title, const std::string& body, const std::string& accept,
                                  const std::string& decline, std::function<void(bool)> done) {
  Choice c;
  c.shown = {title, body};
  c.done = std::move(done);
  c.title = text(title, kTitleSize);
  c.text = text(body, kTextSize);
  c.accept = text(accept, kTextSize);
  c.decline = text(decline, kTextSize);
  log_.push_back(c.shown);
  choices_.push_back(std::move(c));
}

void DrawnOverlays::answerChoice(bool accepted) {
  // front() needs a non-empty queue. The callback is moved out before the pop destroys its Choice,
  // and it is posted so that a callback opening another box does not change choices_ in the middle
  // of touch().
  auto done = std::move(choices_.front().done);
  choices_.pop_front();
  engine::Director::instance().getTaskQueue().post([done = std::move(done), accepted] {
    if (done) done(accepted);
  });
}

void DrawnOverlays::showToast(const std::string& body) {
  Toast t;
  t.text = body;
  t.label = text(body, kToastTextSize);
  // A toast has no title and sets the third field, which the boxes leave at its default.
  log_.push_back({"", body, true});
  toasts_.push_back(std::move(t));
}

void DrawnOverlays::showProgress(bool visible) { progress_ = visible; }

// Asking again while one is showing starts its time afresh.
void DrawnOverlays::showInterstitial() { interstitialLeft_ = kInterstitialSeconds; }

void DrawnOverlays::showRewardVideo(std::function<void(bool completed)> done) {
  if (rewardShown()) {
    // One video plays at a time: a second request is answered as not watched.
    engine::Director::instance().getTaskQueue().post([done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  rewardLeft_ = kRewardSeconds;
  rewardDone_ = std::move(done);
  // No count of seconds equals −1, so the first drawn frame builds a new countdown label instead
  // of keeping the last video's.
  countdownShown_ = -1;
}

// Ends the video for both outcomes. The time and the stored callback are cleared before the answer
// is posted, so a callback that asks for another video finds nothing left of this one.
void DrawnOverlays::finishReward(bool completed) {
  rewardLeft_ = 0;
  auto done = std::move(rewardDone_);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
  rewardDone_ = nullptr;
  engine::Director::instance().getTaskQueue().post([done = std::move(done), completed] {
    if (done) done(completed);
  });
}

void DrawnOverlays::update(float dt) {
  spin_ += dt;
  if (!messages_.empty()) {
    // Only the front message ages; one waiting behind it keeps its full time until its turn.
    // Toasts work the same way.
    messages_.front().left -= dt;
    if (messages_.front().left <= 0) messages_.pop_front();
  }
  if (!toasts_.empty()) {
    toasts_.front().left -= dt;
    if (toasts_.front().left <= 0) toasts_.pop_front();
  }
  if (interstitialLeft_ > 0) interstitialLeft_ = std::max(0.0f, interstitialLeft_ - dt);
  if (rewardLeft_ > 0) {
    rewardLeft_ -= dt;
    // Running out of time is what counts as watched; the close button passes false instead.
    if (rewardLeft_ <= 0) finishReward(true);
  }
}

// Keeps 16 points from the top and right edges: on a 640 × 960 screen it covers x 552 … 624 and y
// 872 … 944.
engine::Rect DrawnOverlays::closeButton() const {
  return {visible_.width - kCloseSize - 16, visible_.height - kCloseSize - 16, kCloseSize, kCloseSize};
}

// Shared by messages and choices. On a 640 × 960 screen it is 512 wide from x = 64 and covers y
// 360 … 600.
engine::Rect DrawnOverlays::messageBox() const {
  const float w = visible_.width * 0.8f;
  return {(visible_.width - w) / 2, (visible_.height - kMessageHeight) / 2, w, kMessageHeight};
}

engine::Rect DrawnOverlays::toastBox() const {
  if (toasts_.empty()) return {};
  engine::Label* label = toasts_.front().label.get();
  const engine::Texture* t = label ? label->getTexture() : nullptr;
  // Without a font the box keeps a width for the text it would hold.
  const engine::Size textSize = t ? t->getContentSize() : engine::Size(visible_.width * 0.5f, kToastTextSize);
  // A text 300 points wide gives a box of 300 + 2 × 28 = 356; the limit leaves at least 16 points
  // free at each side.
  const float w = std::min(visible_.width - 32, textSize.width + 2 * kToastPadding.width);
  const float h = textSize.height + 2 * kToastPadding.height;
  return {(visible_.width - w) / 2, kToastBottom, w, h};
}

// Two buttons and three gaps fill the width. In a box 512 wide each button gets (512 − 72) / 2 =
// 220, with decline starting 24 points from the box's left edge and accept 268.
engine::Rect DrawnOverlays::choiceButton(bool accept) const {
  const engine::Rect box = messageBox();
  const float w = (box.size.width - 3 * kChoiceGap) / 2;
  const float x = accept ? box.minX() + 2 * kChoiceGap + w : box.minX() + kChoiceGap;
  return {x, box.minY() + kChoiceGap, w, kChoiceButtonHeight};
}

// A choice box takes every touch; a press and release on the same button answers it.
bool DrawnOverlays::touchChoice(engine::TouchPhase phase, engine::Vec2 p) {
  auto buttonAt = [this](engine::Vec2 q) {
    // 1 is accept, 0 decline and −1 neither; pressedChoice_ keeps the same coding from press to
    // release.
    return choiceButton(true).containsPoint(q) ? 1 : choiceButton(false).containsPoint(q) ? 0 : -1;
  };
  if (phase == engine::TouchPhase::Began) {
    pressedChoice_ = buttonAt(p);
  } else if (phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled) {
    // The test for >= 0 matters because a press and a release both outside the buttons would
    // otherwise match as −1 and −1.
    const bool answered = phase == engine::TouchPhase::Ended && pressedChoice_ >= 0 && buttonAt(p) == pressedChoice_;
    if (answered) answerChoice(pressedChoice_ == 1);
    pressedChoice_ = -1;
  }
  return true;
}

// Returns true when the overlays keep the touch for themselves. Ownership is settled at Began and
// held in touchTaken_ until the touch ends, so a drag the application already has is not cut off
// by a box that appears halfway. A choice box gets touches only while no progress, interstitial or
// video is up.
bool DrawnOverlays::touch(engine::TouchPhase phase, engine::Vec2 p) {
  if (choiceShown() && !progress_ && !interstitialShown() && !rewardShown()) {
    if (phase == engine::TouchPhase::Began) touchTaken_ = true;
    // A touch that went to the application before the box appeared has touchTaken_ false, so its
    // release cannot answer the box.
    if (touchTaken_) touchChoice(phase, p);
    if (phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled) {
      // Copied before the reset, so the end of a taken touch is still reported as taken.
      const bool taken = touchTaken_;
      touchTaken_ = false;
      return taken;
    }
    return touchTaken_;
  }
  if (phase == engine::TouchPhase::Began) {
    pressedClose_ = (interstitialShown() || rewardShown()) && closeButton().containsPoint(p);
    // When nothing modal is up, a message takes only the touches that begin inside its box; the
    // rest pass through.
    touchTaken_ = modal() || (messageShown() && messageBox().containsPoint(p));
    return touchTaken_;
  }
  if (!touchTaken_) return false;
  if (phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled) {
    touchTaken_ = false;
    // Closing needs both the press and the release on the button, so sliding off it before letting
    // go calls it off.
    const bool onClose = pressedClose_ && closeButton().containsPoint(p) && phase == engine::TouchPhase::Ended;
    pressedClose_ = false;
    if (onClose && rewardShown()) {
      finishReward(false);
    } else if (onClose && interstitialShown()) {
      interstitialLeft_ = 0;
    } else if (!modal() && messageShown() && messageBox().containsPoint(p)) {
      messages_.pop_front();
    }
  }
  return true;
}

std::vector<ShownMessage> DrawnOverlays::takeShownMessages() {
  std::vector<ShownMessage> out;
  // The swap leaves log_ empty, so an entry is handed out once.
  out.swap(log_);
  return out;
}

void DrawnOverlays::drawText(engine::Renderer& r, engine::Label* label, engine::Vec2 centre, engine::Color3B color) {
  engine::Texture* t = label ? label->getTexture() : nullptr;
  if (!t) return;
  engine::QuadDraw q;
  q.texture = t;
  q.source = engine::Rect({0, 0}, t->getContentSize());
  q.size = t->getContentSize();
  // Half the size back from the state's position, so the text is centred there; the rounding below
  // drops the fractions that layout divisions leave.
  q.origin = {-q.size.width / 2, -q.size.height / 2};
  engine::RenderState s = at({std::round(centre.x), std::round(centre.y)});
  s.color = color;
  r.drawQuad(q, s);
}

engine::Texture* DrawnOverlays::picture(const std::string& path) {
  auto found = pictures_.find(path);
  if (found == pictures_.end()) {
    // A missing file is stored as nullptr too, so each path is looked up once and a picture added
    // later is not noticed.
    engine::Texture* t = engine::Files::instance().isFileExist(path) ? engine::TextureCache::instance().addImage(path) : nullptr;
    found = pictures_.emplace(path, engine::RefPtr<engine::Texture>(t)).first;
  }
  return found->second.get();
}

// Stretches the picture to the box. False means nothing was drawn, which lets the caller fall back
// to plain rectangles.
bool DrawnOverlays::drawPicture(engine::Renderer& r, const std::string& path, engine::Rect box) {
  engine::Texture* t = picture(path);
  if (!t) return false;
  engine::drawPicture(r, t, {0, 0}, box.size, false, false, engine::BlendMode::Normal, at(box.origin));
  return true;
}

bool DrawnOverlays::drawPictureAt(engine::Renderer& r, const std::string& path, engine::Vec2 centre, float scale) {
  engine::Texture* t = picture(path);
  if (!t) return false;
  const engine::Size s(t->getContentSize().width * scale, t->getContentSize().height * scale);
  return drawPicture(r, path, {centre.x - s.width / 2, centre.y - s.height / 2, s.width, s.height});
}

void DrawnOverlays::drawWindow(engine::Renderer& r, engine::Rect box) {
  if (drawPicture(r, kMessageWindow, box)) return;
  const engine::RenderState s = at(box.origin);
  // Drawn first and 3 points larger on every side, so what the fill leaves uncovered forms the
  // border.
  r.drawRect({-3, -3, box.size.width + 6, box.size.height + 6}, kInk, s);
  r.drawRect({0, 0, box.size.width, box.size.height}, {255, 244, 224, 255}, s);
}

void DrawnOverlays::drawMessage(engine::Renderer& r, const Message& m) {
  const engine::Rect box = messageBox();
  drawWindow(r, box);
  drawText(r, m.title.get(), {box.midX(), box.maxY() - 48}, kTitleColour);
  drawText(r, m.text.get(), {box.midX(), box.midY() - 20}, kTextColour);
}

// A dark band with white text, a little see-through, as a phone's toast.
void DrawnOverlays::drawToast(engine::Renderer& r, const Toast& t) {
  const engine::Rect box = toastBox();
  const engine::RenderState s = at(box.origin);
  // This band and the next are each 3 points short on a different axis, which leaves the corners
  // notched and makes them look rounded.
  r.drawRect({0, 3, box.size.width, box.size.height - 6}, {60, 40, 32, 225}, s);
  r.drawRect({3, 0, box.size.width - 6, box.size.height}, {60, 40, 32, 225}, s);
  drawText(r, t.label.get(), {box.midX(), box.midY()}, {255, 255, 255});
}

void DrawnOverlays::drawChoice(engine::Renderer& r, const Choice& c) {
  const engine::Rect box = messageBox();
  drawWindow(r, box);
  drawText(r, c.title.get(), {box.midX(), box.maxY() - 44}, kTitleColour);
  drawText(r, c.text.get(), {box.midX(), box.midY() + 12}, kTextColour);
  for (bool accept : {false, true}) {
    const engine::Rect b = choiceButton(accept);
    if (!drawPicture(r, accept ? kChoiceYes : kChoiceNo, b))
      r.drawRect(b, accept ? engine::Color4B{255, 138, 107, 255} : engine::Color4B{154, 164, 184, 255}, at({0, 0}));
    drawText(r, (accept ? c.accept : c.decline).get(), {b.midX(), b.midY() + 3}, {255, 255, 255});
  }
}

// A card for the game itself over a sky of paw prints; the card shrinks on short screens.
void DrawnOverlays::drawInterstitial(engine::Renderer& r, engine::Size visible) {
  const engine::Vec2 middle(visible.width / 2, visible.height / 2);
  if (!drawPictureAt(r, kAdBackdrop, middle)) r.drawRect({0, 0, visible.width, visible.height}, {255, 170, 140, 255}, at({0, 0}));
  // Keeps 72 + 40 = 112 points free above and below the card. A height of 800 gives (800 − 224) /
  // 640 = 0.9; from 864 upwards the card has its full size.
  const float scale = std::min(1.0f, (visible.height - 2 * (kCloseSize + 40)) / kAdCardHeight);
  if (drawPictureAt(r, kAdCard, middle, scale)) return;
  r.drawRect({40, visible.height * 0.3f, visible.width - 80, visible.height * 0.4f}, {255, 244, 224, 255}, at({0, 0}));
  // Made only when the card picture is missing, then kept for later frames.
  if (!adTitle_) adTitle_ = text("Velmora", kTitleSize * 1.5f);
  drawText(r, adTitle_.get(), middle, {255, 138, 107});
}

// A screen with a cat and a play badge on a night sky, the seconds left under it.
void DrawnOverlays::drawRewardVideo(engine::Renderer& r, engine::Size visible) {
  const engine::Vec2 middle(visible.width / 2, visible.height / 2);
  if (!drawPictureAt(r, kVideoBackdrop, middle)) r.drawRect({0, 0, visible.width, visible.height}, {35, 28, 60, 255}, at({0, 0}));
  drawPictureAt(r, kVideoCard, {middle.x, middle.y + 60});
  // Rounded up, so 4.2 s left reads as 5 and the count stays at 1 until the time is gone.
  const int seconds = int(std::ceil(rewardLeft_));
  // The label is rebuilt when the whole second changes, not on every frame.
  if (seconds != countdownShown_) {
    countdownShown_ = seconds;
    countdown_ = text("ごほうびまで あと " + std::to_string(seconds) + " 秒", kTitleSize);
    if (countdown_) countdown_->enableOutline({90, 58, 46, 255}, 4);
  }
  drawText(r, countdown_.get(), {middle.x, middle.y - 220}, {255, 255, 255});
}

void DrawnOverlays::drawCloseButton(engine::Renderer& r) {
  const engine::Rect c = closeButton();
  if (drawPicture(r, kCloseButton, c)) return;
  r.drawRect(c, {255, 255, 255, 230}, at({0, 0}));
  // An X of two bars turned about the button's centre.
  for (float angle : {45.0f, -45.0f})
    r.drawRect({-kCloseSize * 0.35f, -4, kCloseSize * 0.7f, 8}, {255, 138, 107, 255}, at({c.midX(), c.midY()}, angle));
}

void DrawnOverlays::draw(engine::Renderer& r, engine::Size visible) {
  // Must come first, because the boxes drawn below are computed from visible_.
  visible_ = visible;
  const engine::RenderState screen = at({0, 0});
  const engine::Rect full(0, 0, visible.width, visible.height);
  if (interstitialShown()) {
    drawInterstitial(r, visible);
  } else if (rewardShown()) {
    drawRewardVideo(r, visible);
  }
  if (interstitialShown() || rewardShown()) drawCloseButton(r);
  // A choice takes the message's place on screen; the two are not drawn together.
  if (!choices_.empty()) {
    r.drawRect(full, {0, 0, 0, 110}, screen);
    drawChoice(r, choices_.front());
  } else if (!messages_.empty()) {
    drawMessage(r, messages_.front());
  }
  // Later drawing covers earlier: toasts lie over the boxes, and the progress shade over
  // everything.
  if (!toasts_.empty()) drawToast(r, toasts_.front());
  if (progress_) {
    r.drawRect(full, {0, 0, 0, 110}, screen);
    // Twelve spokes; the brightest one steps round twelve times a second.
    const int lead = int(spin_ * 12) % 12;
    for (int i = 0; i < 12; ++i) {
      // Opacity drops by 18 for each spoke behind the lead: 255 at the lead, 237 just behind it
      // and 255 − 11 × 18 = 57 just ahead. Adding 12 keeps the remainder from going negative when
      // i is past the lead.
      const auto alpha = std::uint8_t(255 - ((lead - i + 12) % 12) * 18);
      // The bar starts 22 points out from the centre, and each spoke is turned 30 degrees further
      // clockwise.
      r.drawRect({-5, 22, 10, 26}, {255, 255, 255, alpha}, at({visible.width / 2, visible.height / 2}, float(i) * 30));
    }
  }
}

}  // namespace host
