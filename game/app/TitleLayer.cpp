#include "app/TitleLayer.h"

#include <velmora/build_settings.h>

#include "app/GameScene.h"
#include "app/Loading.h"
#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/layout.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "net/ServerProtocol.h"
#include "net/TransferProtocol.h"
#include "platform/PlatformSupport.h"
#include "resources/ResourcesManager.h"
#include "ui/transfer/TransferLayer.h"

namespace {
constexpr int kCoinGift = 100000000;
constexpr float kLogoDelay = 1.5f;
constexpr const char* kVersionFont = "fonts/KurokaneStd-EB.ttf";
constexpr const char* kMailVersion = "0.0.0";
constexpr const char* kResetTitle = "データのリセット";
constexpr const char* kResetQuestion = "セーブデータを消して\n最初からはじめますか？";
constexpr const char* kResetAccept = "リセットする";
constexpr const char* kResetDecline = "やめる";
constexpr const char* kTransferTitle = "データひきつぎ";

// The name carries its own extension, since both .csb layouts and the .png of the info button go
// through here: "TouchNode.csb" becomes "<csb path>/title/TouchNode.csb".
std::string layoutPath(const char* name) {
  return ResourcesManager::sharedManager()->getCsbFilePath() + "/title/" + name;
}
}  // namespace

TitleLayer* TitleLayer::create() { return engine::create<TitleLayer>(); }

bool TitleLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();

  // A layout that cannot be loaded does not fail init(): the title pointer stays null, the button
  // lookups below are skipped, and the rest of the screen is still built.
  engine::Node* title = engine::LayoutReader::createNode(layoutPath("TitleLayer.csb"));
  if (title) {
    title->setContentSize(visible);
    title->setPosition(0, 0);
    addChild(title);
  }

  const std::string touchPath = layoutPath("TouchNode.csb");
  if (engine::Node* touchNode = engine::LayoutReader::createNode(touchPath)) {
    // The timeline is attached to its node here but not played. The member keeps it for
    // onTitleFrameEvent(), which starts it when the logo has finished.
    touchTimeline = engine::LayoutReader::createTimeline(touchPath);
    if (touchTimeline) touchNode->runAction(touchTimeline.get());
    // 15 percent of the visible height: on a height of 1200 the node sits at 1200 / 100 * 15 =
    // 180.
    touchNode->setPosition(visible.width * 0.5f, visible.height / 100 * 15);
    addChild(touchNode);
  }

  if (auto* reset = title ? title->findAnywhere<engine::Button>("Button_Reset") : nullptr)
    reset->addClickEventListener([this](engine::Button*) { onResetClicked(); });
  if (auto* coin = title ? title->findAnywhere<engine::Button>("Button_Coin") : nullptr)
    coin->addClickEventListener([this](engine::Button*) { onCoinClicked(); });
  if (auto* transfer = title ? title->findAnywhere<engine::Button>("Button_Transfer") : nullptr)
    transfer->addClickEventListener([this](engine::Button*) { onTransferClicked(); });
  addInfoButton();
  return true;
}

void TitleLayer::addInfoButton() {
  engine::Button* info = engine::Button::create(layoutPath("info_btn.png"));
  if (!info) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  // With the anchor in the bottom right corner, the position below places that corner 20 units
  // from the right edge and 10 above the bottom, whatever the image's size.
  info->setAnchorPoint({1, 0});
  info->setPosition(visible.width - 20, 10);
  info->addClickEventListener([this](engine::Button*) { onInfoClicked(); });
  addChild(info);
}

void TitleLayer::onEnter() {
  engine::Layer::onEnter();
  engine::Label* version =
      engine::Label::createWithTTF("Version" + brask::plugin::PlatformSupport::appVer(), kVersionFont, 24);
  version->setTextColor({255, 255, 255, 255});
  version->enableOutline({0, 0, 0, 255}, 2);
  version->setAnchorPoint({0, 0});
  version->setPosition(20, 10);
  version->setName("Label_Version");
  addChild(version);
}

void TitleLayer::onEnterTransitionDidFinish() {
  engine::Layer::onEnterTransitionDidFinish();
  // A game received from another phone becomes the save file here, where no screen holds the old one.
  if (velmora::net::hasPendingTransfer()) velmora::net::applyPendingTransfer(*GameData::getInstance());
  // A redeem whose answer never came (the app ended, or the network lost it) is asked again by
  // itself at the first title of a start; after that at the player's touch, so that a phone
  // without a connection does not ask again and again.
  if (velmora::net::hasPendingRedeem() && velmora::net::takeResumeAtStart()) resumeRedeem();
  touchListener = engine::TouchListener::create();
  touchListener->setSwallowTouches(true);
  touchListener->onTouchBegan = [this](engine::Touch* touch) { return onTouchBegan(touch); };
  touchListener->onTouchEnded = [this](engine::Touch* touch) { onTouchEnded(touch); };
  touchListener->onTouchMoved = [](engine::Touch*) {};
  touchListener->onTouchCancelled = [](engine::Touch*) {};
  engine::Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(touchListener.get(), this);

  AudioManager::getInstance()->playBgm(AudioManager::BGM_TITLE, true);

  runAction(engine::Sequence::create(engine::DelayTime::create(kLogoDelay),
                                     engine::CallFunc::create([this] { showTitleLogo(); })));
}

// Taps on the title are unlocked only through this method: the layout, its timeline and the
// "logoEnd" event in "animation0" are all needed, because nothing else sets logoFinished. Renaming
// the event or the animation in the layout means changing it here too.
void TitleLayer::showTitleLogo() {
  const std::string path = layoutPath("TitleNode.csb");
  engine::Node* logo = engine::LayoutReader::createNode(path);
  if (!logo) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  logo->setPosition(visible.width * 0.5f, visible.height - 160);
  addChild(logo);
  titleTimeline = engine::LayoutReader::createTimeline(path);
  if (!titleTimeline) return;
  logo->runAction(titleTimeline.get());
  // The callback is set before play() so that it is in place for every frame event of the
  // animation, which runs once without looping.
  titleTimeline->setFrameEventCallback(
      [this](const std::string& event, engine::Node*) { onTitleFrameEvent(event); });
  titleTimeline->play("animation0", false);
}

void TitleLayer::onTitleFrameEvent(const std::string& event) {
  // Other frame events of the logo animation are ignored.
  if (event != "logoEnd") return;
  brask::plugin::PlatformSupport::tokenRegister();
  logoFinished = true;
  if (touchTimeline) touchTimeline->play("animation0", true);
}

// Returning false declines the touch, so no tap reaches onTouchEnded() before the logo has
// finished.
bool TitleLayer::onTouchBegan(engine::Touch*) { return logoFinished; }

void TitleLayer::onTouchEnded(engine::Touch*) {
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
  const std::string stored = velmora::net::storedAnswer();
  std::string decoded;
  if (velmora::net::hasPendingRedeem() && !pendingGameUnreadable)
    resumeRedeem();
  else if (stored.empty())
    requestSignup();
  else if (!DataConverter::base64_decode(stored, decoded))
    velmora::net::startAfresh(velmora::net::StaleSignUp::Unreadable);  // it could not even be sent
  else
    requestLogin();
}

// The reset erases the save, so the player confirms it first.
void TitleLayer::onResetClicked() {
  // The box can be answered after this layer has left the screen, so the callback holds a
  // reference that keeps the layer valid for the isRunning() check.
  engine::RefPtr<TitleLayer> self(this);
  engine::overlays().showChoiceBox(kResetTitle, kResetQuestion, kResetAccept, kResetDecline, [self](bool accepted) {
    // An answer that comes after the title has gone (a scene change meanwhile) erases nothing.
    if (accepted && self->isRunning()) self->resetGame();
  });
}

// The data is reset before the new scene is created, so the new title starts on the fresh state.
// It brings its own TitleLayer, with logoFinished false and the logo animation still to play.
void TitleLayer::resetGame() {
  GameData::getInstance()->reset();
  if (TitleScene* title = TitleScene::create())
    engine::Director::instance().replaceSceneWithFade(title, 1.0f, engine::Color3B::white());
}

// A new phone receives its game here, before any game screen has started.
void TitleLayer::onTransferClicked() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  if (TransferLayer* transfer = TransferLayer::create(TransferLayer::Page::Enter)) addChild(transfer);
}

void TitleLayer::resumeRedeem() {
  engine::RefPtr<TitleLayer> self(this);
  velmora::net::resumePendingRedeem([self](const velmora::net::TransferRedeemed& redeemed) {
    if (redeemed.error == velmora::net::TransferError::Network) {
      velmora::net::showCommunicationError();
      return;
    }
    // A game this version cannot read stays pending for a newer version; this title goes on to
    // the phone's own game at the next touch rather than asking again.
    if (redeemed.error == velmora::net::TransferError::BadState) self->pendingGameUnreadable = true;
    engine::overlays().showMessageBox(kTransferTitle, velmora::net::resumedRedeemText(redeemed));
    // A new title makes the received game the save file.
    if (redeemed.error == velmora::net::TransferError::None) velmora::net::goToTitle();
  });
}

void TitleLayer::onCoinClicked() {
  AudioManager::getInstance()->playSe(AudioManager::SE_07);
  GameData* data = GameData::getInstance();
  data->addCoin(kCoinGift);
  // Kept at once: the title never saves otherwise, and the field's saves may be far off.
  if (data->getTutoStep() > 14) data->save_coin_db();
}

void TitleLayer::onInfoClicked() {
  auto& prefs = engine::Preferences::instance();
  // The mail gets the count of earlier openings: the first tap passes 0 and stores 1, the second
  // passes 1. The user id is 0 until responseSignup() has stored one.
  const int count = prefs.getIntegerForKey("mailerOpenCount", 0);
  const std::string userId = std::to_string(prefs.getIntegerForKey("userId", 0));
  brask::plugin::PlatformSupport::openMailer(velmora::build::kSupportMail, count, userId.c_str(), kMailVersion, "");
  prefs.setIntegerForKey("mailerOpenCount", count + 1);
  prefs.flush();
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
}

// Binds a member function to this layer for use as a plain callback:
// answerTo(&TitleLayer::responseLogin) gives a callable that runs self->responseLogin(response).
engine::HttpCallback TitleLayer::answerTo(void (TitleLayer::*handler)(const engine::HttpResponse&)) {
  engine::RefPtr<TitleLayer> self(this);
  return [self, handler](const engine::HttpResponse& response) { (self.get()->*handler)(response); };
}

void TitleLayer::requestSignup() {
  // Each of the three requests shows the loading display, and its response handler dismisses it
  // first, before any early return, so that a failed answer does not leave it up.
  Loading::show();
  velmora::net::sendRequest(engine::HttpMethod::Post, "entry/pre_entry", "",
                            {"UUID: " + uuid, "PASSWORD: " + std::to_string(pass)},
                            "ver_app=" + brask::plugin::PlatformSupport::appVer() + "&type=2",
                            answerTo(&TitleLayer::responseSignup));
}

// Sends the stored sign-up answer as "ldata", so one has to exist by now: onTouchEnded() checks
// for it, and responseSignup() saves the answer before calling this.
void TitleLayer::requestLogin() {
  Loading::show();
  velmora::net::sendRequest(engine::HttpMethod::Post, "ver/cf", "ver_cf", {},
                            "ldata=" + velmora::net::storedAnswer() + "&ver_app=" +
                                brask::plugin::PlatformSupport::appVer() + "&ver=0.0.0&size=l",
                            answerTo(&TitleLayer::responseLogin));
}

void TitleLayer::requestAdfurikun() {
  Loading::show();
  velmora::net::sendRequest(engine::HttpMethod::Get, "ddd/aaa", "ddd_aaa", {}, "",
                            answerTo(&TitleLayer::responseAdfurikun));
}

void TitleLayer::responseSignup(const engine::HttpResponse& response) {
  Loading::dismiss();
  std::optional<std::string> text = velmora::net::usableText(response);
  std::optional<velmora::net::Answer> answer;
  if (text) answer = velmora::net::Answer::parse(*text);
  // Members that are not of their form would be stored as nonsense, so such an answer fails too.
  const auto signUp = answer ? velmora::net::readSignUp(*answer) : std::nullopt;
  if (!answer || !answer->succeeded() || !signUp) {
    velmora::net::showCommunicationError();
    return;
  }
  velmora::net::storeSignUp(*text, *signUp);
  engine::Preferences::instance().flush();
  requestLogin();
}

// A refusal of the stored sign-up (damaged, unknown, or its game moved away) would come again at
// every start, so it leads to a fresh sign-up instead of the communication message.
void TitleLayer::responseLogin(const engine::HttpResponse& response) {
  Loading::dismiss();
  const std::optional<std::string> text = velmora::net::usableText(response);
  if (!text || !velmora::net::Answer::parse(*text)) {
    const auto refusal = velmora::net::answerOf(response);
    const auto code = refusal ? refusal->integer("error_cd") : std::nullopt;
    if (const auto stale = code ? velmora::net::staleSignUpFor(*code) : std::nullopt)
      velmora::net::startAfresh(*stale);
    else
      velmora::net::showCommunicationError();
    return;
  }
  requestAdfurikun();
}

void TitleLayer::responseAdfurikun(const engine::HttpResponse& response) {
  Loading::dismiss();
  if (!response.succeeded || response.statusCode != 200) {
    velmora::net::showCommunicationError();
    return;
  }
  const std::string text = DataConverter::lz4_uncompress(response.body);
  const auto answer = text.empty() ? std::nullopt : velmora::net::Answer::parse(text);
  if (answer && answer->succeeded()) {
    const auto frequency = answer->integer("default_frequency");
    const auto rewardPer = answer->integer("movie_reward_per");
    auto& prefs = engine::Preferences::instance();
    // A percentage and a count: values outside their range are not stored.
    if (frequency && *frequency >= 0) prefs.setIntegerForKey("defaultFrequency", *frequency);
    if (rewardPer && *rewardPer >= 0 && *rewardPer <= 100) prefs.setIntegerForKey("movieRewardPer", *rewardPer);
    prefs.flush();
  }
  if (GameScene* field = GameScene::create())
    engine::Director::instance().replaceSceneWithFade(field, 1.0f, engine::Color3B::white());
}

void TitleLayer::onExit() {
  // The listener is null if the layer leaves before its entrance transition has finished, hence
  // the check.
  if (touchListener) engine::Director::instance().getTouchDispatcher().removeListener(touchListener.get());
  touchListener.reset();
  engine::Layer::onExit();
}
