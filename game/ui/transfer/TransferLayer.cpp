/*
 * Moves a game between phones through two pages of one panel: one issues a code for a password,
 * the other redeems a code with its password. A button handler checks the input, sets requestOpen
 * and starts a request; onIssued or onRedeemed clears the flag when the answer arrives. Both pages
 * share that flag, so one request at a time is under way, whichever page is shown. The request
 * callbacks hold a reference to the panel, so an answer can arrive after it was closed. A
 * successful redeem ends by going to the title.
 */
#include "ui/transfer/TransferLayer.h"

#include "audio/AudioManager.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/overlays.h"
#include "engine/text_field.h"
#include "engine/text_input.h"
#include "net/ServerProtocol.h"
#include "panels/PanelFit.h"
#include "panels/PanelNodes.h"
#include "resources/ResourcesManager.h"

namespace {

constexpr const char* kTitle = "データひきつぎ";
constexpr const char* kIssuePassword = "Sprite_Win/Node_Issue/TextField_Issue_Password";
constexpr const char* kEnterCode = "Sprite_Win/Node_Enter/TextField_Enter_Code";
constexpr const char* kEnterPassword = "Sprite_Win/Node_Enter/TextField_Enter_Password";

// Compares against ASCII ranges, so full-width letters and digits, which a Japanese keyboard can
// produce, are refused.
bool isAsciiLetterOrDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string picturePath(const std::string& rest) {
  return ResourcesManager::sharedManager()->getCsbFilePath() + "/transfer/" + rest;
}

}  // namespace

// showPage has to follow a successful init, because it works on the nodes that init loads. The
// result is null when creation failed, so callers check it.
TransferLayer* TransferLayer::create(Page first) {
  auto* layer = engine::create<TransferLayer>();
  if (layer) layer->showPage(first);
  return layer;
}

bool TransferLayer::init() {
  if (!engine::Layer::init()) return false;
  setName("TransferLayer");
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  panelNode = engine::LayoutReader::createNode(ResourcesManager::sharedManager()->getCsbFilePath() +
                                               "/transfer/TransferNode.csb");
  if (!panelNode) return false;  // logged by the reader; a modal panel without its window could never close
  panelNode->setPosition(visible.width / 2, visible.height / 2);
  if (engine::Node* win = panelNode->getChildByName("Sprite_Win"))
    PanelFit::fitHeight(panelNode.get(), win->getContentSize().height);
  addChild(panelNode.get());
  if (auto* code = field(kEnterCode)) code->setCharacterFilter(velmora::net::isTransferCodeCharacter);
  // Both password fields take the same characters, so a password typed when issuing can also be
  // typed when redeeming.
  for (const char* path : {kIssuePassword, kEnterPassword})
    if (auto* password = field(path)) password->setCharacterFilter(isAsciiLetterOrDigit);
  bindButtons();
  return true;
}

engine::Node* TransferLayer::part(const std::string& path) const {
  return panelNode ? panelNode->findByPath(path) : nullptr;
}

engine::TextField* TransferLayer::field(const std::string& path) const {
  return panelNode ? panelNode->find<engine::TextField>(path) : nullptr;
}

void TransferLayer::bindButtons() {
  // Pairs each button's path with its handler, so one loop binds them all and a button missing
  // from the layout is passed over.
  const std::pair<const char*, void (TransferLayer::*)()> buttons[] = {
      {"Sprite_Win/Button_Close", &TransferLayer::onCloseButton},
      {"Sprite_Win/Node_Issue/Button_Issue", &TransferLayer::onIssueButton},
      {"Sprite_Win/Node_Issue/Node_Issued/Button_Copy", &TransferLayer::onCopyButton},
      {"Sprite_Win/Node_Enter/Button_Redeem", &TransferLayer::onRedeemButton},
  };
  // The init capture copies the handler into the listener; before C++20 a structured binding
  // cannot be captured directly by name.
  for (const auto& [path, handler] : buttons)
    if (auto* b = panelNode->find<engine::Button>(path))
      b->addClickEventListener([this, handler = handler](engine::Button*) { (this->*handler)(); });
  const std::pair<const char*, Page> tabs[] = {{"Sprite_Win/Button_Tab_Issue", Page::Issue},
                                               {"Sprite_Win/Button_Tab_Enter", Page::Enter}};
  for (const auto& [path, target] : tabs)
    if (auto* b = panelNode->find<engine::Button>(path))
      b->addClickEventListener([this, target = target](engine::Button*) {
        // A tap on the tab already shown does nothing, not even a sound, and leaves a field being
        // edited alone.
        if (page == target) return;
        AudioManager::getInstance()->playSe(AudioManager::SE_01);
        showPage(target);
      });
}

// Editing is stopped in all three fields first, so that no field goes on taking input after its
// page is hidden. Exactly one page is visible afterwards, and the tab pictures follow the same
// flag.
void TransferLayer::showPage(Page shown) {
  page = shown;
  if (!panelNode) return;
  for (const char* path : {kIssuePassword, kEnterCode, kEnterPassword})
    if (auto* f = field(path)) f->stopEditing();
  const bool issue = shown == Page::Issue;
  if (auto* n = part("Sprite_Win/Node_Issue")) n->setVisible(issue);
  if (auto* n = part("Sprite_Win/Node_Enter")) n->setVisible(!issue);
  if (auto* b = panelNode->find<engine::Button>("Sprite_Win/Button_Tab_Issue"))
    b->loadTextureNormal(picturePath(issue ? "tab_issue_on.png" : "tab_issue_off.png"));
  if (auto* b = panelNode->find<engine::Button>("Sprite_Win/Button_Tab_Enter"))
    b->loadTextureNormal(picturePath(issue ? "tab_enter_off.png" : "tab_enter_on.png"));
}

void TransferLayer::tell(const std::string& text) { engine::overlays().showMessageBox(kTitle, text); }

// --- issue a code (the old phone) -------------------------------------------------------------------

void TransferLayer::onIssueButton() {
  // Set while an issue or a redeem waits for its answer, so a second tap neither sends another
  // request nor makes a sound.
  if (requestOpen) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::TextField* password = field(kIssuePassword);
  if (!password) return;
  password->stopEditing();
  // Checked before requestOpen is set, so this early return has no flag to put back.
  if (!velmora::net::isValidTransferPassword(password->getString())) {
    tell(velmora::net::transferErrorText(velmora::net::TransferError::BadPassword));
    return;
  }
  requestOpen = true;
  engine::RefPtr<TransferLayer> self(this);  // the answer may come after the panel was closed
  velmora::net::requestTransferIssue(password->getString(),
                                     [self](const velmora::net::TransferIssued& issued) { self->onIssued(issued); });
}

// The flag is cleared before the error check, so the player can try again after a failure. A
// failure returns before issuedCode and the texts change, so a code issued earlier stays shown and
// can still be copied.
void TransferLayer::onIssued(const velmora::net::TransferIssued& issued) {
  requestOpen = false;
  if (issued.error != velmora::net::TransferError::None) {
    tell(velmora::net::transferErrorText(issued.error));
    return;
  }
  issuedCode = issued.code;
  // The password is cleared only on success; after an error it stays in the field for another try.
  if (auto* password = field(kIssuePassword)) password->setString("");
  PanelNodes::setText(panelNode.get(), "Sprite_Win/Node_Issue/Node_Issued/Text_Code", issued.code);
  PanelNodes::setText(panelNode.get(), "Sprite_Win/Node_Issue/Node_Issued/Text_Expiry",
                      "有効期限：" + velmora::net::formatTransferExpiry(issued.expiresAt) + "まで");
  if (auto* n = part("Sprite_Win/Node_Issue/Node_Issued")) n->setVisible(true);
  AudioManager::getInstance()->playSe(AudioManager::SE_07);
}

void TransferLayer::onCopyButton() {
  // Empty until a code has been issued on this panel, so there is nothing to copy yet.
  if (issuedCode.empty()) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  if (engine::TextInput::instance().setClipboardText(issuedCode)) {
    // A toast, as a phone says it: it takes no touch, so the next tap (on the enter page's
    // fields, say) reaches the panel. A failure stays a message box: the code must be written down.
    engine::overlays().showToast("コードをコピーしたよ。");
  } else {
    tell("コピーできなかったよ。\nコードを紙に書きうつしておいてね。");
  }
}

// --- enter a code (the new phone) -------------------------------------------------------------------

void TransferLayer::onRedeemButton() {
  // The same flag as for issuing: a code request still waiting for its answer also blocks
  // redeeming.
  if (requestOpen) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::TextField* code = field(kEnterCode);
  engine::TextField* password = field(kEnterPassword);
  if (!code || !password) return;
  code->stopEditing();
  password->stopEditing();
  // Length and password are checked on the phone first, so a mistyped entry costs no request and
  // does not reach the question about losing this phone's data.
  if (code->getLength() != velmora::net::kTransferCodeLength) {
    tell("ひきつぎコードは10文字だよ。\nもう一度たしかめてね。");
    return;
  }
  if (!velmora::net::isValidTransferPassword(password->getString())) {
    tell(velmora::net::transferErrorText(velmora::net::TransferError::BadPassword));
    return;
  }
  // Set before the choice box opens, so the flag covers the time the player takes to decide as
  // well as the request itself. Each way on from here has to end in onRedeemed or in the refusal
  // below, which clear it.
  requestOpen = true;
  engine::RefPtr<TransferLayer> self(this);
  // A redeem already sent whose answer never came is settled first: of the same code it is asked
  // again with the same request id (the player said yes to it already), of another code it is
  // resumed, so that a game it took is never dropped for a new redeem.
  if (velmora::net::hasPendingRedeem()) {
    // The code must match the pending one, but the password sent is the one typed now. For another
    // code, the typed code and password are not used in this round.
    if (velmora::net::pendingRedeemCode() == code->getString()) {
      redeem(code->getString(), password->getString());
    } else {
      velmora::net::resumePendingRedeem(
          [self](const velmora::net::TransferRedeemed& r) { self->onRedeemed(r); });
    }
    return;
  }
  // Asked before the request: the server hands the game over only once, so once it has answered
  // there is no way back for the player.
  engine::overlays().showChoiceBox(kTitle, "この端末のデータは消えるよ。\nひきつぎますか？",
                                   "ひきつぐ", "やめる",
                                   [self, c = code->getString(), p = password->getString()](bool accepted) {
                                     // Refusing sends no request, so no answer would come to clear
                                     // the flag; without this reset both the issue and the redeem
                                     // button would stay dead. On acceptance, the code and
                                     // password copied when the box opened are sent, whatever the
                                     // fields hold by then.
                                     if (!accepted) {
                                       self->requestOpen = false;
                                       return;
                                     }
                                     self->redeem(c, p);
                                   });
}

// Expects requestOpen to be set already by onRedeemButton and does not check it. The answer goes
// to onRedeemed, as it does for a resumed redeem.
void TransferLayer::redeem(const std::string& code, const std::string& password) {
  engine::RefPtr<TransferLayer> self(this);
  velmora::net::requestTransferRedeem(code, password,
                                      [self](const velmora::net::TransferRedeemed& r) { self->onRedeemed(r); });
}

// Common end of a new, a repeated and a resumed redeem. An error clears the flag and keeps the
// fields, so the player can correct them and try again. On success, going to the title comes last,
// after the message is shown and the password cleared.
void TransferLayer::onRedeemed(const velmora::net::TransferRedeemed& redeemed) {
  requestOpen = false;
  if (redeemed.error != velmora::net::TransferError::None) {
    tell(velmora::net::transferErrorText(redeemed.error));
    return;
  }
  AudioManager::getInstance()->playSe(AudioManager::SE_07);
  // A resumed redeem may belong to a code other than the one just typed, so it gets its own text.
  tell(redeemed.resumed ? velmora::net::resumedRedeemText(redeemed)
                        : "ひきつぎが完了したよ！\nネコたちといっしょに、また遊んでね。");
  if (auto* password = field(kEnterPassword)) password->setString("");
  // The title makes the received game the save file once no screen holds the old one.
  velmora::net::goToTitle();
}

void TransferLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  // The delegate may drop the last other reference to the panel, so this one keeps the object
  // alive until the removal has returned. Closing does not cancel an open request; its callback
  // holds a reference of its own.
  engine::RefPtr<TransferLayer> self(this);
  if (delegate) delegate->transferLayerClose();
  removeFromParentAndCleanup(true);
}
