// The transfer panel: an old phone issues a code, a new phone enters it and receives the game, and
// the old phone is refused afterwards. Against the real server on loopback; the answers the real
// server gives only in rare cases come from a test backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/TitleScene.h"
#include "codecs/DataConverter.h"
#include "data/ContentKinds.h"
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "engine/text_field.h"
#include "engine/text_input.h"
#include "net/ServerProtocol.h"
#include "net/TransferProtocol.h"
#include "transfer_fixture.h"
#include "ui/settings/SettingLayer.h"

namespace velmora::title_test {
namespace {

// Lets one process play both phones in turn: it signs up and issues a code, then deletes the
// sign-up keys, resets the game and enters the code as a new phone. Touches go to nodes by path,
// text goes in through the TextInput singleton, and the player's answers are given by calling the
// recorded callbacks. Server answers arrive later, so tests note the number of requests before a
// step and wait for the answer to the next one. Preferences, GameData and TextInput are shared by
// the whole process, which is why the order of the steps matters.
engine::Preferences& prefs() { return engine::Preferences::instance(); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records what the game asks of the platform's keyboard and clipboard.
struct RecordingKeyboard : engine::TextInputBackend {
  void show(const engine::TextInputRequest& request) override { shown.push_back(request); }
  void hide() override { ++hidden; }
  bool setClipboardText(const std::string& text) override {
    // The text is kept even when the copy is reported as failed; clipboardWorks changes only the
    // answer the game gets.
    clipboard = text;
    return clipboardWorks;
  }
  // Requests stay in the order they came, so the last one belongs to the field tapped most
  // recently.
  std::vector<engine::TextInputRequest> shown;
  int hidden = 0;
  std::string clipboard;
  bool clipboardWorks = true;
};

// Loads the save into a separate GameData, so the result comes from storage and not from the
// singleton in memory. A game that was replaced but never saved would show here.
int savedCoins() {
  engine::RefPtr<GameData> saved(new GameData());
  // Gives up the reference that came with new. The RefPtr keeps its own, and the object goes when
  // the function returns.
  saved->release();
  saved->init();
  saved->load_db();
  return saved->getCoin();
}

class TransferPanel : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    keyboard = std::make_shared<RecordingKeyboard>();
    engine::TextInput::instance().setBackend(keyboard);
  }
  void TearDown() override {
    // The singleton outlives the test, so the recorder is taken out before the base class tears
    // down.
    engine::TextInput::instance().setBackend(nullptr);
    TransferTest::TearDown();
  }

  // Taps a field and types into it as the keyboard would.
  void type(const std::string& fieldPath, const std::string& text) {
    h.touch(fieldPath);
    auto* field = h.find<engine::TextField>(fieldPath);
    ASSERT_NE(field, nullptr) << fieldPath;
    // Inserted text goes to the focused field, not to a path, so without this check it could land
    // in another field or nowhere. A failed assertion leaves only this helper; the calling test
    // runs on.
    ASSERT_TRUE(field->isEditing()) << fieldPath;
    engine::TextInput::instance().insertText(text);
  }

  // The old phone: a game with coins, a password typed, the code issued. Returns the code.
  std::string issueCode(const std::string& password) {
    // The 4242 coins mark the old phone's game. They are set before the code is issued because the
    // request carries the game's state, and later checks recognise the moved game by them.
    GameData::getInstance()->setCoin(4242);
    TransferLayer* panel = openPanel(TransferLayer::Page::Issue);
    type(kIssuePassword, password);
    // Taken before the touch, so that before + 1 names the very request the touch sends: with
    // three sent so far, the helper waits for the fourth answer.
    const std::size_t before = forwarding->requests().size();
    h.touch(kIssueButton);
    EXPECT_EQ(forwarding->requests().size(), before + 1);
    awaitAnswers(before + 1);
    // Copied into a string of its own, because the panel is removed before the code is returned.
    const std::string code = panel->getIssuedCode();
    panel->removeFromParentAndCleanup(true);
    return code;
  }

  // This process becomes a new phone: no sign-up answer, a new game.
  void becomeNewPhone() {
    // These keys hold what the sign-up left behind. Were they kept, the process would still count
    // as the old member, and a test could not tell a received sign-up from the earlier one.
    for (const char* key : {"preRequestData", "numKey", "strKey", "userId"}) prefs().deleteValueForKey(key);
    prefs().flush();
    GameData::getInstance()->reset();
  }

  // Enters a code and a password on the title's panel and answers the question with `accept`.
  void enterCode(const std::string& code, const std::string& password, bool accept) {
    openPanel(TransferLayer::Page::Enter);
    type(kEnterCode, code);
    type(kEnterPassword, password);
    const std::size_t choicesBefore = overlays->choices.size();
    h.touch(kRedeemButton);
    // Refused input records no question. Stopping here keeps back() from reading an empty list or
    // answering an older question.
    ASSERT_EQ(overlays->choices.size(), choicesBefore + 1);
    // Copied before the call, since answering can lead to another question, and a growing list may
    // move the element that is being run.
    auto done = overlays->choices.back().done;
    done(accept);
  }

  std::shared_ptr<RecordingKeyboard> keyboard;
};

TEST_F(TransferPanel, CodeMovesTheGameToANewPhoneAndRetiresTheOldOne) {
  startServer();
  playFirstStart();
  const std::string oldLdata = prefs().getStringForKey("preRequestData");
  const int oldMember = prefs().getIntegerForKey("userId");

  const std::string code = issueCode("Neko2024");
  ASSERT_EQ(code.size(), 10u);
  const engine::HttpRequest issue = forwarding->requests().back();
  EXPECT_EQ(issue.url, server->baseUrl() + "transfer/issue");
  EXPECT_EQ(issue.body.rfind("ldata=" + oldLdata + "&password=Neko2024&state=", 0), 0u) << issue.body;
  EXPECT_EQ(h.find<engine::Label>(kCode), nullptr) << "the panel was closed";

  becomeNewPhone();
  const int newGameCoins = GameData::getInstance()->getCoin();
  ASSERT_NE(newGameCoins, 4242);
  h.runScene(TitleScene::create());
  h.advance(3.0);
  const std::size_t before = forwarding->requests().size();
  enterCode(code, "Neko2024", true);
  ASSERT_EQ(forwarding->requests().size(), before + 1);
  // Kept before it went out: the code and the request id, never the password.
  ASSERT_TRUE(velmora::net::hasPendingRedeem());
  EXPECT_EQ(velmora::net::pendingRedeemCode(), code);
  const std::string requestId = prefs().getStringForKey("transferRedeemId");
  EXPECT_TRUE(std::regex_match(requestId, std::regex("[0-9a-f]{32}"))) << requestId;
  EXPECT_EQ(readFile(prefs().filePath()).find("Neko2024"), std::string::npos);
  EXPECT_EQ(forwarding->requests().back().body,
            "code=" + code + "&password=Neko2024&request_id=" + requestId);
  awaitAnswers(before + 1);
  EXPECT_FALSE(velmora::net::hasPendingRedeem()) << "settled in the write that keeps the game";

  // Kept at once, before any screen changes: the new sign-up answer and the game.
  const std::string newLdata = prefs().getStringForKey("preRequestData");
  EXPECT_FALSE(newLdata.empty());
  EXPECT_NE(newLdata, oldLdata);
  EXPECT_NE(prefs().getIntegerForKey("userId"), oldMember);
  EXPECT_TRUE(velmora::net::hasPendingTransfer());
  EXPECT_EQ(GameData::getInstance()->getCoin(), newGameCoins) << "the game is replaced only on the next title";

  finishFade();
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_EQ(GameData::getInstance()->getCoin(), 4242);
  EXPECT_EQ(savedCoins(), 4242);

  // The new phone plays on: its version check goes through.
  h.advance(3.0);
  const std::size_t beforeLogin = forwarding->requests().size();
  touchTitle();
  awaitAnswers(beforeLogin + 1);
  EXPECT_EQ(forwarding->answers().back().statusCode, 200);

  // The old phone's sign-up answer is refused from now on.
  prefs().setStringForKey("preRequestData", oldLdata);
  std::vector<velmora::net::TransferIssued> outcomes;
  velmora::net::requestTransferIssue("Neko2024", [&](const velmora::net::TransferIssued& i) { outcomes.push_back(i); });
  awaitAnswers(forwarding->requests().size());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].error, velmora::net::TransferError::MovedAway);
}

TEST_F(TransferPanel, IssuedCodeShowsWithItsExpiryAndCopies) {
  startServer();
  playFirstStart();
  TransferLayer* panel = openPanel(TransferLayer::Page::Issue);
  type(kIssuePassword, "abcd1234");
  EXPECT_EQ(h.find<engine::TextField>(kIssuePassword)->getLabel()->getString().find("abcd"), std::string::npos)
      << "a password is never shown";
  h.touch(kIssueButton);
  awaitAnswers(forwarding->requests().size());
  const std::string code = panel->getIssuedCode();
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(h.find<engine::Label>(kCode)->getString(), code);
  EXPECT_TRUE(h.find("TransferNode/Sprite_Win/Node_Issue/Node_Issued")->isVisible());
  const std::string expiry = h.find<engine::Label>("TransferNode/Sprite_Win/Node_Issue/Node_Issued/Text_Expiry")->getString();
  EXPECT_EQ(expiry.rfind("有効期限：", 0), 0u) << expiry;
  EXPECT_NE(expiry.find("まで"), std::string::npos) << expiry;
  EXPECT_EQ(h.find<engine::TextField>(kIssuePassword)->getString(), "") << "the password is not kept";
  // The player learns that play from now on stays here, and only until the code is used.
  const std::string note =
      h.find<engine::Label>("TransferNode/Sprite_Win/Node_Issue/Node_Issued/Text_Issued_Note")->getString();
  EXPECT_NE(note.find("発行したあとに遊んだぶんは、ひきつがれないよ。"), std::string::npos) << note;
  EXPECT_NE(note.find("コードが使われるまで"), std::string::npos) << note;

  const std::size_t boxesBefore = overlays->boxes.size();
  h.touch("TransferNode/Sprite_Win/Node_Issue/Node_Issued/Button_Copy");
  EXPECT_EQ(keyboard->clipboard, code);
  // A toast, which takes no touch: a message box there covered the fields and took their tap.
  EXPECT_EQ(lastToast(), "コードをコピーしたよ。");
  EXPECT_EQ(overlays->boxes.size(), boxesBefore);
  keyboard->clipboardWorks = false;
  h.touch("TransferNode/Sprite_Win/Node_Issue/Node_Issued/Button_Copy");
  EXPECT_EQ(lastBox(), "コピーできなかったよ。\nコードを紙に書きうつしておいてね。");
}

TEST_F(TransferPanel, FieldsTakeOnlyWhatTheServerAccepts) {
  startServer();
  enterTitleAndWaitForLogo();
  openPanel(TransferLayer::Page::Enter);
  // Refused characters use up no places: A, B, C and the digits 2 to 8 fill the ten, and the
  // remaining 9XYZ no longer fits.
  type(kEnterCode, "ab-c1o0lI23456789XYZ");
  // Lower case is raised; dashes and the look-alikes 1, O, 0, L and I are refused; ten at most.
  EXPECT_EQ(h.find<engine::TextField>(kEnterCode)->getString(), "ABC2345678");
  ASSERT_FALSE(keyboard->shown.empty());
  EXPECT_EQ(keyboard->shown.back().maxLength, 10);
  // The space, the plus sign and the accented letter drop out, leaving password1. The accented
  // letter takes more than one byte in UTF-8, and none of them may stay behind.
  type(kEnterPassword, "pass word+é1");
  EXPECT_EQ(h.find<engine::TextField>(kEnterPassword)->getString(), "password1");
  EXPECT_TRUE(keyboard->shown.back().secure);
}

TEST_F(TransferPanel, RefusedInputAsksNothingOfTheServer) {
  startServer();
  enterTitleAndWaitForLogo();
  // Each row breaks one rule only: a six-character code with a valid password, then a full code
  // with a three-character password. The message therefore shows which field was refused.
  const struct {
    const char* code;
    const char* password;
    const char* message;
  } cases[] = {
      {"ABC234", "abcd", "ひきつぎコードは10文字だよ。\nもう一度たしかめてね。"},
      {"ABCDE23456", "abc", "パスワードは英数字\n4〜32文字で入れてね。"},
  };
  for (const auto& c : cases) {
    TransferLayer* panel = openPanel(TransferLayer::Page::Enter);
    type(kEnterCode, c.code);
    type(kEnterPassword, c.password);
    h.touch(kRedeemButton);
    EXPECT_EQ(lastBox(), c.message) << c.code;
    // The input is checked before the player is asked, so a refusal must not leave a question
    // behind.
    EXPECT_TRUE(overlays->choices.empty()) << c.code;
    panel->removeFromParentAndCleanup(true);
  }
  EXPECT_TRUE(forwarding->requests().empty());

  // This phone has not signed up either, yet the message is about the password: the panel checks
  // the password before the sign-up.
  openPanel(TransferLayer::Page::Issue);
  type(kIssuePassword, "abc");
  h.touch(kIssueButton);
  EXPECT_EQ(lastBox(), "パスワードは英数字\n4〜32文字で入れてね。");
  EXPECT_TRUE(forwarding->requests().empty());
}

TEST_F(TransferPanel, NotSignedUpPhoneHasNothingToMove) {
  startServer();
  enterTitleAndWaitForLogo();
  openPanel(TransferLayer::Page::Issue);
  // The password is valid, so the missing sign-up is the only thing left to refuse. The title was
  // entered but never touched.
  type(kIssuePassword, "abcd1234");
  h.touch(kIssueButton);
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::NotSignedUp));
  EXPECT_TRUE(forwarding->requests().empty());
}

TEST_F(TransferPanel, DecliningKeepsThisPhonesGameAndSendsNothing) {
  startServer();
  playFirstStart();
  const std::string code = issueCode("abcd1234");
  becomeNewPhone();
  // Neither the 4242 of the issued game nor a value left by the reset, so the final check shows
  // that this very game was kept.
  GameData::getInstance()->setCoin(99);
  h.runScene(TitleScene::create());
  h.advance(3.0);
  const std::size_t before = forwarding->requests().size();
  enterCode(code, "abcd1234", false);
  // Gives a request sent with a delay the chance to show up before the count is compared.
  h.tick();
  EXPECT_EQ(forwarding->requests().size(), before);
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_EQ(GameData::getInstance()->getCoin(), 99);
}

TEST_F(TransferPanel, WrongPasswordThenUsedCodeAreTold) {
  startServer();
  playFirstStart();
  const std::string first = issueCode("abcd1234");
  // A wrong password is told and counted; the right one still works; then the code is used.
  becomeNewPhone();
  h.runScene(TitleScene::create());
  h.advance(3.0);
  std::size_t before = forwarding->requests().size();
  enterCode(first, "wrong999", true);
  awaitAnswers(before + 1);
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::WrongPassword));
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_TRUE(prefs().getStringForKey("preRequestData").empty()) << "nothing kept from a refusal";

  before = forwarding->requests().size();
  enterCode(first, "abcd1234", true);
  awaitAnswers(before + 1);
  ASSERT_TRUE(velmora::net::hasPendingTransfer());
  // The received game is taken up on the title behind the fade, so the transfer is completed
  // before the used code is tried again.
  finishFade();

  h.advance(3.0);
  before = forwarding->requests().size();
  enterCode(first, "abcd1234", true);
  awaitAnswers(before + 1);
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::UsedCode));
}

TEST_F(TransferPanel, CodeLocksAfterWrongPasswordsEvenForTheRightOne) {
  startServer();
  playFirstStart();
  const std::string code = issueCode("abcd1234");
  becomeNewPhone();
  h.runScene(TitleScene::create());
  h.advance(3.0);
  // Each round waits for its answer before the next begins, so the server sees five separate wrong
  // tries. The sixth attempt below has the right password and must still meet the lock.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::size_t before = forwarding->requests().size();
    enterCode(code, "wrong999", true);
    awaitAnswers(before + 1);
  }
  const std::size_t before = forwarding->requests().size();
  enterCode(code, "abcd1234", true);
  awaitAnswers(before + 1);
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::LockedCode));
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_TRUE(prefs().getStringForKey("preRequestData").empty());
}

TEST_F(TransferPanel, ServerRefusalsBecomeThePlayersMessages) {
  auto& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  // settled: the answer says the redeem can never take the game, so it is no longer pending.
  const struct {
    int code;
    long status;
    velmora::net::TransferError error;
    bool settled;
  } cases[] = {
      {200602, 404, velmora::net::TransferError::UnknownCode, true},
      {200603, 410, velmora::net::TransferError::UsedCode, true},
      {200604, 410, velmora::net::TransferError::ExpiredCode, true},
      {200605, 403, velmora::net::TransferError::WrongPassword, true},
      {200606, 423, velmora::net::TransferError::LockedCode, true},
      {200610, 409, velmora::net::TransferError::NotRedeemed, true},
      {200607, 429, velmora::net::TransferError::TooManyTries, false},
      {200609, 503, velmora::net::TransferError::Network, false},
      {100000, 500, velmora::net::TransferError::Network, false},
      {123, 400, velmora::net::TransferError::Network, false},
  };
  for (const auto& c : cases) {
    enterCode("ABCDE23456", "abcd1234", true);
    ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":)" + std::to_string(c.code) + "}", c.status)));
    h.tick();
    EXPECT_EQ(lastBox(), velmora::net::transferErrorText(c.error)) << c.code;
    EXPECT_FALSE(velmora::net::hasPendingTransfer()) << c.code;
    EXPECT_EQ(velmora::net::hasPendingRedeem(), !c.settled) << c.code;
    forgetPendingRedeem();
    if (auto* panel = panelOnScreen()) panel->removeFromParentAndCleanup(true);
  }
}

// A received state is checked as the save tool's import checks one: text that is no game, and a
// game with values this game cannot hold, are refused with the panel's message, and nothing is kept.
TEST_F(TransferPanel, ReceivedStateThatIsNoGameIsRefusedAndNothingKept) {
  engine::RefPtr<GameData> played(new GameData());
  played->release();
  played->init();
  played->load_db();  // the first start's furniture
  played->setTutoStep(15);
  played->setCoin(300);
  played->addSeedNum(2, 4);
  TumbitUnit* unit = TumbitUnit::create();
  unit->setBaseDataFromPlist(1);
  unit->setSeedType(1);
  unit->choiceGrowType(0);
  unit->setMadIndex(6);
  played->units.emplace_back(unit);
  played->book[unit->getGrowType()] = 1;
  const std::string good = velmora::save::gameDataToJson(*played, false);
  auto changed = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << good;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return DataConverter::base64_encode_text(DataConverter::lz4_compress(text));
  };
  const std::string kind = std::to_string(unit->getGrowType());
  const std::string growType = R"("growType":)" + kind;
  const std::string bookEntry = R"("book":{")" + kind + R"(":1})";
  // The good state's block with its length prefix set to `length`, and with a byte after it.
  std::string block = DataConverter::lz4_compress(good);
  auto withLength = [block](std::uint32_t length) mutable {
    for (int i = 0; i < 4; ++i) block[std::size_t(i)] = char((length >> (8 * i)) & 0xff);
    return DataConverter::base64_encode_text(block);
  };
  const struct {
    const char* what;
    std::string state;
  } cases[] = {
      {"no game", "bm90IGEgZ2FtZQ=="},
      {"coin -1", changed(R"("coin":300)", R"("coin":-1)")},
      {"light level 999", changed(R"("shineLevel":1)", R"("shineLevel":999)")},
      {"machine level 1000", changed(R"("madLevel":1)", R"("madLevel":1000)")},
      {"slot 99", changed(R"("madIndex":6)", R"("madIndex":99)")},
      {"slot -1", changed(R"("madIndex":6)", R"("madIndex":-1)")},
      {"negative seed stock", changed(R"("seedNum":[0,4)", R"("seedNum":[0,-4)")},
      {"slot 25", changed(R"("madIndex":6)", R"("madIndex":25)")},
      {"seed kind 0", changed(R"("seedType":1)", R"("seedType":0)")},
      {"stage 6", changed(R"("nowUnitGrow":0)", R"("nowUnitGrow":6)")},
      {"unit kind 0", changed(growType, R"("growType":0)")},
      {"unit kind 999", changed(growType, R"("growType":999)")},
      {"book kind 0", changed(bookEntry, R"("book":{"0":1})")},
      {"furniture type 9", changed(R"("furniture":{"1":[1])", R"("furniture":{"1":[1],"9":[21])")},
      {"furniture id -21", changed(R"("3":[21])", R"("3":[21,-21])")},
      {"a chest under the wall's type", changed(R"("2":[11])", R"("2":[11,21])")},
      {"a chest in use that is not owned", changed(R"("chestId":21)", R"("chestId":22)")},
      {"a key twice", changed(R"("coin":300)", R"("coin":300,"coin":999)")},
      {"a key twice in a unit", changed(R"("madIndex":6)", R"("madIndex":6,"madIndex":7)")},
      {"a declared length of 0x7FFFFFFF", withLength(0x7FFFFFFF)},
      {"a declared length one short", withLength(std::uint32_t(good.size() - 1))},
      {"a byte after the block", DataConverter::base64_encode_text(block + "x")},
  };
  auto& backend = useTestBackend();
  const std::string signup =
      R"({"error_cd":100000,"member_id":9,"num_key":"1","str_key":"2","signature":"x"})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    enterTitleAndWaitForLogo();
    enterCode("ABCDE23456", "abcd1234", true);
    ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000,"member_id":9,"ldata":")" +
                                                     DataConverter::base64_encode_text(signup) +
                                                     R"(","state":")" + c.state + R"("})")));
    h.tick();
    EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::BadState));
    EXPECT_FALSE(velmora::net::hasPendingTransfer());
    EXPECT_TRUE(prefs().getStringForKey("preRequestData").empty());
    EXPECT_TRUE(velmora::net::hasPendingRedeem()) << "a newer version may still fetch the game";
    forgetPendingRedeem();
  }
  // The good state itself is taken.
  enterTitleAndWaitForLogo();
  enterCode("ABCDE23456", "abcd1234", true);
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000,"member_id":9,"ldata":")" +
                                                   DataConverter::base64_encode_text(signup) +
                                                   R"(","state":")" + changed("", "") + R"("})")));
  h.tick();
  EXPECT_TRUE(velmora::net::hasPendingTransfer());
}

// The largest answers every exchange accepts, one after another on one phone: a sign-up with the
// longest keys and signature and a 900 KB member the game has no use for, the ad settings at their
// edges, and a redeem whose sign-up carries such a member too and whose game is the fullest the
// tables allow. Only what the game needs is stored, the file stays far below what its reader
// takes, and after a restart every value reads back.
TEST_F(TransferPanel, TheLargestAcceptedAnswersAreStoredSoThatTheyReadBack) {
  const std::string numKey(64, '7'), strKey(64, 'e'), signature(512, 's');
  auto signUp = [&](int member, std::size_t extra) {
    return R"({"error_cd":100000,"member_id":)" + std::to_string(member) + R"(,"num_key":")" + numKey +
           R"(","str_key":")" + strKey + R"(","signature":")" + signature + R"(","extra":")" +
           std::string(extra, 'x') + R"("})";
  };
  auto& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  touchTitle();
  ASSERT_TRUE(backend.respondNext(compressedAnswer(signUp(12, 900 * 1024))));
  h.tick();
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000})")));
  h.tick();
  ASSERT_TRUE(backend.respondNext(
      compressedAnswer(R"({"error_cd":100000,"default_frequency":2147483647,"movie_reward_per":100})")));
  h.tick();
  finishFade();
  ASSERT_TRUE(overlays->boxes.empty()) << lastBox();
  const std::string file = prefs().filePath();
  // A restart reads the file again.
  auto restart = [&] {
    prefs().close();
    prefs().open(file);
    std::error_code missing;
    EXPECT_LT(std::filesystem::file_size(file, missing), 64u * 1024u + velmora::net::kLongestEncodedState);
    EXPECT_FALSE(missing) << "the file was kept aside";
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    EXPECT_EQ(prefs().getStringForKey("numKey"), numKey);
    EXPECT_EQ(prefs().getStringForKey("strKey"), strKey);
    EXPECT_EQ(prefs().getIntegerForKey("defaultFrequency"), 2147483647);
    EXPECT_EQ(prefs().getIntegerForKey("movieRewardPer"), 100);
  };
  restart();
  EXPECT_EQ(prefs().getIntegerForKey("userId"), 12);

  // The fullest game: a unit in every slot, every kind in the book, every piece owned.
  const auto kinds = velmora::save::readContentKinds();
  ASSERT_TRUE(kinds);
  engine::RefPtr<GameData> full(new GameData());
  full->release();
  full->init();
  full->load_db();
  for (int slot = 0; slot < GameData::kSlots; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setBaseDataFromPlist(1);
    unit->setSeedType(1);
    unit->setDataFromPlist(*kinds->unitKinds.rbegin());
    unit->setMadIndex(slot);
    full->units.emplace_back(unit);
  }
  for (int kind : kinds->unitKinds) full->book[kind] = 2147483647;
  for (const auto& [id, type] : kinds->furnitureTypes) full->addFurniture(type, id);
  full->seedNum.fill(2147483647);
  const std::string state = velmora::net::encodeGameState(*full);
  std::string why;
  ASSERT_TRUE(velmora::net::decodeGameState(state, *GameData::getInstance(), why)) << why;

  enterTitleAndWaitForLogo();
  enterCode("ABCDE23456", "abcd1234", true);
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000,"member_id":13,"ldata":")" +
                                                   DataConverter::base64_encode_text(signUp(13, 600 * 1024)) +
                                                   R"(","state":")" + state + R"("})")));
  h.tick();
  ASSERT_TRUE(velmora::net::hasPendingTransfer()) << lastBox();

  restart();
  EXPECT_EQ(prefs().getIntegerForKey("userId"), 13);
  EXPECT_EQ(prefs().getStringForKey("transferState"), state);
  std::string stored;
  ASSERT_TRUE(DataConverter::base64_decode(prefs().getStringForKey("preRequestData"), stored));
  EXPECT_EQ(stored, R"({"error_cd":100000,"member_id":13,"num_key":")" + numKey + R"(","str_key":")" +
                        strKey + R"(","signature":")" + signature + R"("})");
  const auto kept = velmora::net::signUpOf(prefs().getStringForKey("preRequestData"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->memberId, 13);
}

// An answer past a bound is refused with the communication message and stores nothing: a
// signature longer than any server signs, and a received game longer than a game can be.
TEST_F(TransferPanel, AnswersPastTheirBoundsAreRefusedAndStoreNothing) {
  auto& backend = useTestBackend();
  const std::string longSignature =
      R"({"error_cd":100000,"member_id":12,"num_key":"1","str_key":"2","signature":")" +
      std::string(513, 's') + R"("})";
  enterTitleAndWaitForLogo();
  touchTitle();
  ASSERT_TRUE(backend.respondNext(compressedAnswer(longSignature)));
  h.tick();
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::Network));
  EXPECT_FALSE(prefs().hasKey("preRequestData"));
  finishFade();

  const std::string signup =
      R"({"error_cd":100000,"member_id":9,"num_key":"1","str_key":"2","signature":"x"})";
  const std::string tooLong(velmora::net::kLongestEncodedState + 4, 'A');
  for (const std::string& ldata :
       {DataConverter::base64_encode_text(longSignature), DataConverter::base64_encode_text(signup)}) {
    // Each refused answer keeps its redeem pending (a newer version may read it); the next round
    // is a redeem of its own.
    for (const char* key : {"transferRedeemCode", "transferRedeemId"}) prefs().deleteValueForKey(key);
    enterTitleAndWaitForLogo();
    enterCode("ABCDE23456", "abcd1234", true);
    const std::string state =
        ldata.size() > 200 ? velmora::net::encodeGameState(*GameData::getInstance()) : tooLong;
    ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000,"member_id":9,"ldata":")" + ldata +
                                                     R"(","state":")" + state + R"("})")));
    h.tick();
    EXPECT_FALSE(velmora::net::hasPendingTransfer());
    EXPECT_FALSE(prefs().hasKey("preRequestData"));
  }
}

// A sign-up in the answer whose keys are not of their form is never stored.
TEST_F(TransferPanel, ReceivedSignUpWithMalformedKeysIsRefused) {
  auto& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  enterCode("ABCDE23456", "abcd1234", true);
  const std::string signup =
      R"({"error_cd":100000,"member_id":9,"num_key":"1\u0000","str_key":"2","signature":"x"})";
  ASSERT_TRUE(backend.respondNext(compressedAnswer(
      R"({"error_cd":100000,"member_id":9,"ldata":")" + DataConverter::base64_encode_text(signup) +
      R"(","state":")" + velmora::net::encodeGameState(*GameData::getInstance()) + R"("})")));
  h.tick();
  EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::Network));
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_FALSE(prefs().hasKey("numKey"));
}

// What a lost redeem answer leaves and how it is settled: the code and the request id kept (never
// the password), the player's next touch on the title asking again with the id alone, and each
// answer to that either keeping the game in the write that ends the pending redeem, ending it, or
// keeping it for the next try.
TEST_F(TransferPanel, ALostRedeemAnswerIsAskedForAgainAtTheNextTouchWithoutThePassword) {
  auto& backend = useTestBackend();
  const std::string signup =
      R"({"error_cd":100000,"member_id":9,"num_key":"1","str_key":"2","signature":"x"})";
  engine::RefPtr<GameData> moved(new GameData());
  moved->release();
  moved->init();
  moved->setCoin(4242);
  moved->setTutoStep(15);
  // The pieces a first start owns, which the pieces in use must be among.
  for (const auto& [type, id] : {std::pair{1, 1}, {2, 11}, {3, 21}, {4, 31}, {5, 41}}) moved->addFurniture(type, id);
  const std::string success = R"({"error_cd":100000,"member_id":9,"ldata":")" +
                              DataConverter::base64_encode_text(signup) + R"(","state":")" +
                              velmora::net::encodeGameState(*moved) + R"("})";
  const std::string unreadable = R"({"error_cd":100000,"member_id":9,"ldata":")" +
                                 DataConverter::base64_encode_text(signup) +
                                 R"(","state":"bm90IGEgZ2FtZQ=="})";
  const auto text = [](velmora::net::TransferError error) { return velmora::net::transferErrorText(error); };
  using velmora::net::TransferError;
  // nextTouchAsks: the title's next touch asks for the pending redeem again (rather than going on
  // with the phone's own sign-up).
  const struct {
    const char* what;
    engine::HttpResponse answer;
    std::string box;
    bool stillPending, gameWaiting, nextTouchAsks;
  } cases[] = {
      {"the redeem had taken the game", compressedAnswer(success),
       velmora::net::resumedRedeemText(velmora::net::TransferRedeemed{TransferError::None, true}), false,
       true, false},
      {"the redeem had not reached the code", compressedAnswer(R"({"error_cd":200610})", 409),
       text(TransferError::NotRedeemed), false, false, false},
      {"another redeem took the game", compressedAnswer(R"({"error_cd":200603})", 410),
       text(TransferError::UsedCode), false, false, false},
      {"the answer is lost again", failedTransfer(), text(TransferError::Network), true, false, true},
      {"the server fails", compressedAnswer(R"({"error_cd":300000})", 500), text(TransferError::Network),
       true, false, true},
      {"a game this version cannot read", compressedAnswer(unreadable), text(TransferError::BadState), true,
       false, false},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetPendingRedeem();
    prefs().deleteValueForKey("transferState");
    enterTitleAndWaitForLogo();
    enterCode("ABCDE23456", "abcd1234", true);
    const std::string firstBody = backend.requests().back().request.body;
    ASSERT_TRUE(backend.respondNext(failedTransfer()));
    h.tick();
    EXPECT_EQ(lastBox(), velmora::net::transferErrorText(velmora::net::TransferError::Network));
    ASSERT_TRUE(velmora::net::hasPendingRedeem());
    const std::string requestId = prefs().getStringForKey("transferRedeemId");
    EXPECT_EQ(firstBody, "code=ABCDE23456&password=abcd1234&request_id=" + requestId);
    EXPECT_EQ(readFile(prefs().filePath()).find("abcd1234"), std::string::npos) << "never the password";

    // The panel closed, the player touches the title.
    panelOnScreen()->removeFromParentAndCleanup(true);
    const std::size_t before = backend.requests().size();
    touchTitle();
    ASSERT_EQ(backend.requests().size(), before + 1);
    EXPECT_EQ(backend.requests().back().request.body, "code=ABCDE23456&request_id=" + requestId);
    ASSERT_TRUE(backend.respondNext(c.answer));
    h.tick();
    EXPECT_EQ(lastBox(), c.box);
    EXPECT_EQ(velmora::net::hasPendingRedeem(), c.stillPending);
    EXPECT_EQ(velmora::net::hasPendingTransfer(), c.gameWaiting);
    finishFade();
    if (c.gameWaiting) {
      EXPECT_EQ(GameData::getInstance()->getCoin(), 4242) << "the new title made it the save";
      EXPECT_EQ(savedCoins(), 4242);
    }
    h.advance(3.0);
    const std::size_t beforeNext = backend.requests().size();
    touchTitle();
    ASSERT_EQ(backend.requests().size(), beforeNext + 1);
    EXPECT_EQ(backend.requests().back().request.body.rfind("code=", 0) == 0, c.nextTouchAsks)
        << backend.requests().back().request.body;
    ASSERT_TRUE(backend.respondNext(failedTransfer()));
    h.tick();
    finishFade();
  }
  forgetPendingRedeem();
}

// A start with a redeem pending asks for it by itself, once, at its first title.
TEST_F(TransferPanel, AStartWithARedeemPendingAsksForItByItself) {
  auto& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  enterCode("ABCDE23456", "abcd1234", true);
  ASSERT_TRUE(backend.respondNext(failedTransfer()));
  h.tick();
  ASSERT_TRUE(velmora::net::hasPendingRedeem());

  velmora::net::resumeRedeemAtStart();  // what the application's launch does
  const std::size_t before = backend.requests().size();
  enterTitleAndWaitForLogo();
  ASSERT_EQ(backend.requests().size(), before + 1) << "asked without a touch";
  EXPECT_EQ(backend.requests().back().request.body.find("password"), std::string::npos);
  ASSERT_TRUE(backend.respondNext(failedTransfer()));
  h.tick();
  EXPECT_TRUE(velmora::net::hasPendingRedeem());
  EXPECT_TRUE(communicationErrorShown());
  // The title the communication message leads to waits for the player's touch.
  finishFade();
  h.advance(3.0);
  EXPECT_EQ(backend.requests().size(), before + 1);
  EXPECT_FALSE(velmora::net::takeResumeAtStart());
  forgetPendingRedeem();
}

// Asked again from the panel after a communication error: the same redeem (the same request id,
// with the password the panel still holds), without the question the player answered already.
TEST_F(TransferPanel, TheRedeemButtonAfterALostAnswerSendsTheSameRedeemAgain) {
  auto& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  enterCode("ABCDE23456", "abcd1234", true);
  const std::string firstBody = backend.requests().back().request.body;
  ASSERT_TRUE(backend.respondNext(failedTransfer()));
  h.tick();
  const std::size_t choices = overlays->choices.size();
  h.touch(kRedeemButton);
  EXPECT_EQ(overlays->choices.size(), choices) << "not asked again";
  EXPECT_EQ(backend.requests().back().request.body, firstBody);
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":200605})", 403)));
  h.tick();
  EXPECT_FALSE(velmora::net::hasPendingRedeem()) << "a wrong password settles it";
  // Another code typed while a redeem is pending: the pending one is asked for first.
  enterCode("ABCDE23456", "abcd1234", true);
  ASSERT_TRUE(backend.respondNext(failedTransfer()));
  h.tick();
  const std::string pendingId = prefs().getStringForKey("transferRedeemId");
  h.find<engine::TextField>(kEnterCode)->setString("");
  type(kEnterCode, "ZZZZZ23456");
  h.touch(kRedeemButton);
  EXPECT_EQ(backend.requests().back().request.body, "code=ABCDE23456&request_id=" + pendingId);
  forgetPendingRedeem();
}

TEST_F(TransferPanel, SettingsAndTitleOpenThePanel) {
  startServer();
  enterTitleAndWaitForLogo();
  h.touch("Button_Transfer");
  auto* fromTitle = panelOnScreen();
  ASSERT_NE(fromTitle, nullptr);
  EXPECT_EQ(fromTitle->getPage(), TransferLayer::Page::Enter);
  EXPECT_TRUE(forwarding->requests().empty()) << "the touch went to the button, not to the title";
  h.touch("TransferNode/Sprite_Win/Button_Tab_Issue");
  // Changing tabs swaps the page inside the same panel, so the pointer from the title stays valid
  // until the panel is closed below.
  EXPECT_EQ(fromTitle->getPage(), TransferLayer::Page::Issue);
  EXPECT_TRUE(h.find("TransferNode/Sprite_Win/Node_Issue")->isVisible());
  EXPECT_FALSE(h.find("TransferNode/Sprite_Win/Node_Enter")->isVisible());
  h.touch("TransferNode/Sprite_Win/Button_Close");
  EXPECT_EQ(panelOnScreen(), nullptr);

  SettingLayer* settings = SettingLayer::create();
  h.scene()->addChild(settings);
  h.tick();
  h.touch("SettingNode/Sprite_Win/Button_Transfer");
  auto* fromSettings = panelOnScreen();
  ASSERT_NE(fromSettings, nullptr);
  // The starting page depends on where the panel was opened: from the title it is Enter, for a
  // phone receiving a game, and from the settings Issue, for a phone giving one away.
  EXPECT_EQ(fromSettings->getPage(), TransferLayer::Page::Issue);
  h.touch("TransferNode/Sprite_Win/Button_Close");
  EXPECT_NE(h.find("SettingNode"), nullptr) << "closing the transfer panel goes back to the settings";
}

}  // namespace
}  // namespace velmora::title_test
