// The transfer panel: moving this game to a new phone, or receiving a game from an old one.
//
// "Issue a code" (the old phone): the player chooses a password and gets a 10-character code,
// shown with its expiry date and a button that copies it to the clipboard. "Enter a code" (the
// new phone): the player types the code and the password; after the player confirms that this
// phone's game will be replaced, the game is fetched, kept, and the game starts again from the
// title with it. Modal like the settings panel; it removes itself when closed. Main thread only.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/touch.h"
#include "net/TransferProtocol.h"

namespace engine {
class Button;
class Label;
class TextField;
}  // namespace engine

class TransferLayerDelegate {
 public:
  virtual ~TransferLayerDelegate() = default;
  // The player closed the panel; it removes itself right after.
  virtual void transferLayerClose() {}
};

class TransferLayer : public engine::ModalLayer {
 public:
  enum class Page { Issue, Enter };

  static TransferLayer* create(Page first = Page::Issue);
  bool init() override;

  void setDelegate(TransferLayerDelegate* d) { delegate = d; }

  void showPage(Page page);
  Page getPage() const { return page; }
  // The loaded "transfer/TransferNode.csb" tree, for screens and tests.
  engine::Node* getPanelNode() const { return panelNode.get(); }
  // The code the last issue gave, "" before.
  const std::string& getIssuedCode() const { return issuedCode; }

 private:
  void bindButtons();
  engine::Node* part(const std::string& path) const;
  engine::TextField* field(const std::string& path) const;
  void tell(const std::string& text);

  void onIssueButton();
  void onIssued(const velmora::net::TransferIssued& issued);
  void onCopyButton();
  void onRedeemButton();
  void redeem(const std::string& code, const std::string& password);
  void onRedeemed(const velmora::net::TransferRedeemed& redeemed);
  void onCloseButton();

  Page page = Page::Issue;
  bool requestOpen = false;
  std::string issuedCode;
  TransferLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> panelNode;
};
