// What the transfer panel's tests share: the panel's node paths, and a title fixture (the real
// server on loopback, or a test backend) with a cheap password hash and the steps the tests take.
#pragma once

#include <string>

#include "engine/preferences.h"
#include "title_fixture.h"
#include "ui/transfer/TransferLayer.h"

namespace velmora::title_test {

constexpr const char* kIssuePassword = "TransferNode/Sprite_Win/Node_Issue/TextField_Issue_Password";
constexpr const char* kIssueButton = "TransferNode/Sprite_Win/Node_Issue/Button_Issue";
constexpr const char* kCode = "TransferNode/Sprite_Win/Node_Issue/Node_Issued/Text_Code";
constexpr const char* kCopyButton = "TransferNode/Sprite_Win/Node_Issue/Node_Issued/Button_Copy";
constexpr const char* kEnterCode = "TransferNode/Sprite_Win/Node_Enter/TextField_Enter_Code";
constexpr const char* kEnterPassword = "TransferNode/Sprite_Win/Node_Enter/TextField_Enter_Password";
constexpr const char* kRedeemButton = "TransferNode/Sprite_Win/Node_Enter/Button_Redeem";

class TransferTest : public TitleTest {
 protected:
  void SetUp() override {
    TitleTest::SetUp();
    serverConfig.transferKdfIterations = 1000;  // the real cost is the server tests' concern
  }

  // Signs up through the title and reaches the field, as a player's first start does.
  void playFirstStart() {
    enterTitleAndWaitForLogo();
    touchTitle();
    for (std::size_t answers = 1; answers <= 3; ++answers) awaitAnswers(answers);
    finishFade();
  }

  // Opens a new panel in place of one a previous step left open.
  TransferLayer* openPanel(TransferLayer::Page page) {
    if (TransferLayer* old = panelOnScreen()) old->removeFromParentAndCleanup(true);
    TransferLayer* panel = TransferLayer::create(page);
    EXPECT_NE(panel->getPanelNode(), nullptr);
    h.scene()->addChild(panel);
    h.tick();
    return panel;
  }

  // Forgets a pending redeem as an earlier case left it (the keys are the preferences' own).
  void forgetPendingRedeem() {
    auto& prefs = engine::Preferences::instance();
    prefs.deleteValueForKey("transferRedeemCode");
    prefs.deleteValueForKey("transferRedeemId");
    prefs.flush();
  }

  TransferLayer* panelOnScreen() const { return h.scene()->findAnywhere<TransferLayer>("TransferLayer"); }

  // The text of the last message box shown.
  std::string lastBox() const { return overlays->boxes.empty() ? "" : overlays->boxes.back().second; }
  // The text of the last toast shown.
  std::string lastToast() const { return overlays->toasts.empty() ? "" : overlays->toasts.back(); }
};

}  // namespace velmora::title_test
