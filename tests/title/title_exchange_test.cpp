// The title's server chain: sign-up on first start, then version check and ad settings, ending on
// the field; every way an answer can fail, which ends on a new title with the communication
// message; and a stored sign-up the server no longer takes, which leads to a fresh sign-up. Against
// the real server on loopback where it can say it, with a test backend for answers the real server
// never gives.
#include <gtest/gtest.h>

#include <cstring>

#include "velmora/build_settings.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "engine/director.h"
#include "engine/plist.h"
#include "engine/preferences.h"
#include "title_fixture.h"

namespace velmora::title_test {
namespace {

engine::Preferences& prefs() { return engine::Preferences::instance(); }

// Adds only a suite name to TitleTest, which keeps the plain cases apart from the parameterised
// suites derived from the same fixture.
class TitleChain : public TitleTest {};

// An answer the title accepts: code 100000, a non-zero numeric member id, a num_key of digits and
// a non-empty str_key. Many FailedSignup answers have this shape with one of these points broken.
const char* const kGoodSignupText =
    R"({"error_cd":100000,"member_id":12,"num_key":"1234567890123456","str_key":"abcdef","signature":"00"})";

// Walks the whole chain against the loopback server, one exchange at a time. After awaitAnswers(n)
// the handling of answer n is done too, so request n + 1 is already recorded and can be checked.
TEST_F(TitleChain, FirstStartSignsUpThenChecksTheVersionAndOpensTheField) {
  startServer();
  enterTitleAndWaitForLogo();
  touchTitle();

  ASSERT_EQ(forwarding->requests().size(), 1u);
  // Taken by copy, so it stays usable however the list of requests grows later.
  const engine::HttpRequest signup = forwarding->requests()[0];
  EXPECT_EQ(signup.url, server->baseUrl() + "entry/pre_entry");
  EXPECT_EQ(signup.method, engine::HttpMethod::Post);
  EXPECT_EQ(signup.body, "ver_app=00.00.00&type=2");
  // Comparing whole vectors also fixes the order and the number of the headers.
  EXPECT_EQ(signup.headers, (std::vector<std::string>{"UUID: ", "PASSWORD: 0"}));
  EXPECT_EQ(signup.tag, "");

  awaitAnswers(1);
  // The answer arrives compressed, and what gets stored is the Base64 of the decompressed text.
  // The test repeats both steps to learn the exact value the preferences and the next request must
  // hold.
  const std::string answerText = DataConverter::lz4_uncompress(forwarding->answers()[0].body);
  ASSERT_NE(answerText.find("\"signature\""), std::string::npos) << answerText;
  const std::string ldata = DataConverter::base64_encode_text(answerText);
  EXPECT_EQ(prefs().getStringForKey("preRequestData"), ldata);
  EXPECT_NE(prefs().getStringForKey("numKey"), "");
  EXPECT_NE(prefs().getStringForKey("strKey"), "");
  // The server chooses the member id, so the stored one is looked for in the answer's own text.
  // The check after this one rules out 0, which is also what a missing key would read as.
  EXPECT_NE(answerText.find("\"member_id\":" + std::to_string(prefs().getIntegerForKey("userId", 0))),
            std::string::npos);
  EXPECT_NE(prefs().getIntegerForKey("userId", 0), 0);

  // The version check follows from the sign-up's answer, with no second touch.
  ASSERT_EQ(forwarding->requests().size(), 2u);
  const engine::HttpRequest login = forwarding->requests()[1];
  EXPECT_EQ(login.url, server->baseUrl() + "ver/cf");
  EXPECT_EQ(login.method, engine::HttpMethod::Post);
  // The Base64 text goes into the form unescaped: "+", "/" and "=" stay as they are.
  EXPECT_EQ(login.body, "ldata=" + ldata + "&ver_app=00.00.00&ver=0.0.0&size=l");
  EXPECT_TRUE(login.headers.empty());
  EXPECT_EQ(login.tag, "ver_cf");

  awaitAnswers(2);
  EXPECT_EQ(forwarding->answers()[1].statusCode, 200);
  ASSERT_EQ(forwarding->requests().size(), 3u);
  const engine::HttpRequest ads = forwarding->requests()[2];
  EXPECT_EQ(ads.url, server->baseUrl() + "ddd/aaa");
  EXPECT_EQ(ads.method, engine::HttpMethod::Get);
  EXPECT_EQ(ads.body, "");
  EXPECT_TRUE(ads.headers.empty());
  EXPECT_EQ(ads.tag, "ddd_aaa");

  awaitAnswers(3);
  // These are the loopback server's settings; the default of 0 makes a key that was never stored
  // fail here.
  EXPECT_EQ(prefs().getIntegerForKey("defaultFrequency", 0), 5);
  EXPECT_EQ(prefs().getIntegerForKey("movieRewardPer", 0), 40);
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
  // The field is already the scene the harness reports while the fade is still running, so both
  // checks hold before finishFade.
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  EXPECT_TRUE(overlays->boxes.empty());
  finishFade();
}

// Runs the full chain once to fill the preferences, then enters a second title in the same
// process. The counters go on from the first round's three exchanges, so the second round's
// version check is number 4 and its ad settings are number 5.
TEST_F(TitleChain, StartedAgainWithAStoredAnswerSkipsTheSignUp) {
  startServer();
  enterTitleAndWaitForLogo();
  touchTitle();
  awaitAnswers(1);
  awaitAnswers(2);
  awaitAnswers(3);
  finishFade();
  ASSERT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
  const std::string stored = prefs().getStringForKey("preRequestData");
  ASSERT_FALSE(stored.empty());

  // The next start: the same preferences on a new title.
  enterTitleAndWaitForLogo();
  touchTitle();
  ASSERT_EQ(forwarding->requests().size(), 4u);
  EXPECT_EQ(forwarding->requests()[3].url, server->baseUrl() + "ver/cf");
  EXPECT_EQ(forwarding->requests()[3].body, "ldata=" + stored + "&ver_app=00.00.00&ver=0.0.0&size=l");
  awaitAnswers(4);
  EXPECT_EQ(forwarding->answers()[3].statusCode, 200);  // the server knows the stored member
  awaitAnswers(5);
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
  // Starting again uses the stored answer without rewriting it.
  EXPECT_EQ(prefs().getStringForKey("preRequestData"), stored);
}

TEST_F(TitleChain, StoppedServerShowsTheCommunicationErrorAndANewTitle) {
  startServer();
  // Stopped before the touch, so the sign-up is sent but its transfer fails, which is a different
  // case from an answer with an error status.
  server->stop();
  enterTitleAndWaitForLogo();
  // Holding a reference keeps the old title's memory in use. If it were freed, the new title could
  // be allocated at the same address and the pointer comparison below would fail for no reason.
  engine::RefPtr<engine::Scene> first(h.scene());
  touchTitle();
  awaitAnswers(1);
  EXPECT_FALSE(forwarding->answers()[0].succeeded);
  EXPECT_TRUE(communicationErrorShown());
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_NE(h.scene(), first.get());
  EXPECT_EQ(prefs().getStringForKey("preRequestData"), "");
  // Letting the new title come in fully gives it the chance to send something, so the count below
  // would show a retry.
  finishFade();
  EXPECT_EQ(forwarding->requests().size(), 1u);  // nothing is retried by itself
}

// A stored answer the server refuses (here a forged one) would be refused at every start: the
// player is told, the next touch signs up afresh and the game goes on with the same save.
TEST_F(TitleChain, ARefusedStoredAnswerLeadsToAFreshSignUpThatKeepsTheSave) {
  startServer();
  // 777 differs from the 300 coins of a new game, so the last check can tell a kept save from a
  // reset one.
  GameData::getInstance()->setCoin(777);
  GameData::getInstance()->save_coin_db();
  // Valid Base64 around valid JSON, so the title does send it and the refusal comes from the
  // server, as the 403 below confirms.
  prefs().setStringForKey("preRequestData", DataConverter::base64_encode_text(
                                                R"({"error_cd":100000,"member_id":1,"num_key":"1","str_key":"2","signature":"00"})"));
  prefs().setIntegerForKey("userId", 1);
  enterTitleAndWaitForLogo();
  touchTitle();
  awaitAnswers(1);
  EXPECT_EQ(forwarding->answers()[0].statusCode, 403);
  // A refused sign-up has a message of its own; the communication error must not appear instead of
  // it or beside it.
  EXPECT_FALSE(communicationErrorShown());
  EXPECT_TRUE(overlays->showed("登録のやりなおし"));
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_FALSE(prefs().hasKey("preRequestData"));
  EXPECT_FALSE(prefs().hasKey("userId"));

  finishFade();
  enterTitleAndWaitForLogo();
  touchTitle();
  // Answer 1 was the refusal, so the three answers of the new chain are numbers 2 to 4.
  for (std::size_t answered = 2; answered <= 4; ++answered) awaitAnswers(answered);  // sign-up, version, ads
  // Request 0 was the refused version check. A sign-up at index 1 shows that the next start no
  // longer used the stored answer.
  EXPECT_NE(forwarding->requests()[1].url.find("entry/pre_entry"), std::string::npos);
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
  EXPECT_GT(prefs().getIntegerForKey("userId", 0), 0);
  EXPECT_EQ(GameData::getInstance()->getCoin(), 777) << "the save is kept";
}

// Every refusal that names the stored sign-up, and a stored answer that is not even Base64 (which
// is not sent): the message that says what happened, the sign-up forgotten, a new title. A damaged
// sign-up keeps the save; a game that moved to another phone leaves a new game here.
TEST_F(TitleChain, AStaleSignUpIsForgottenWithAMessage) {
  struct Case {
    const char* what;
    const char* stored;
    std::optional<engine::HttpResponse> answer;  // none: no request is sent
    const char* title;
    // False only for 200203, where a fresh load must give a new game's 300 coins and a tutorial
    // step of at most 14.
    bool keepsTheSave;
  };
  // A named string, because the cases keep only its c_str(); it has to live as long as the table
  // does.
  const std::string ldata = DataConverter::base64_encode_text(kGoodSignupText);
  // The first value contains percent signs, which are outside the Base64 alphabet, so it is turned
  // down before anything is sent. The others share one stored answer and differ in the code the
  // server gives: 200200 to 200202 ask for a new sign-up and keep the save, while 200203 says the
  // game has moved and clears it.
  const Case cases[] = {
      {"not Base64", "c3Rv%%cmVk", std::nullopt, "登録のやりなおし", true},
      {"200200", ldata.c_str(), compressedAnswer(R"({"error_cd":200200})", 400), "登録のやりなおし", true},
      {"200201", ldata.c_str(), compressedAnswer(R"({"error_cd":200201})", 403), "登録のやりなおし", true},
      {"200202", ldata.c_str(), compressedAnswer(R"({"error_cd":200202})", 403), "登録のやりなおし", true},
      {"200203", ldata.c_str(), compressedAnswer(R"({"error_cd":200203})", 403), "データひきつぎ", false},
  };
  engine::TestHttpBackend& backend = useTestBackend();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameData* data = GameData::getInstance();
    // Step 15 is just past the 14 used in the checks below, so a kept save and a new game give
    // opposite results.
    data->setTutoStep(15);
    data->setCoin(777);
    // Written out before the touch, so that the load further down finds either this state or the
    // one that replaced it.
    data->save_db();
    data->save_tuto_db();
    prefs().setStringForKey("preRequestData", c.stored);
    prefs().setStringForKey("numKey", "1234567890123456");
    prefs().setIntegerForKey("userId", 12);
    ASSERT_TRUE(prefs().flush());  // as the sign-up left them
    // The overlays are shared by the whole loop, and each case expects exactly one box.
    overlays->boxes.clear();
    // The backend's list also grows across the cases, so each is judged by the difference: one
    // request more when an answer is given, none for the value that cannot be decoded.
    const std::size_t sent = backend.requests().size();
    enterTitleAndWaitForLogo();
    touchTitle();
    if (c.answer) {
      ASSERT_EQ(backend.requests().size(), sent + 1);
      ASSERT_TRUE(backend.respondNext(*c.answer));
      // Gives the engine a frame in which to act on the answer before the checks look at the
      // result.
      h.tick();
    } else {
      EXPECT_EQ(backend.requests().size(), sent);
    }
    ASSERT_EQ(overlays->boxes.size(), 1u);
    EXPECT_EQ(overlays->boxes[0].first, c.title);
    EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
    // Forgotten in the file too: a kill now must not bring the refused sign-up back.
    const engine::PlistResult onDisk = engine::readPlistFile(prefs().filePath());
    ASSERT_TRUE(onDisk.ok()) << onDisk.error;
    for (const char* key : {"preRequestData", "numKey", "strKey", "userId"}) {
      EXPECT_FALSE(prefs().hasKey(key)) << key;
      EXPECT_TRUE(onDisk.root[key].isNone()) << key << " is still in the file";
    }
    // A second GameData loads the save from storage, independent of what the shared instance holds
    // in memory. The checks below compare both, since a reset that reached only one of them would
    // leave the game and its save in disagreement.
    engine::RefPtr<GameData> saved(new GameData());
    // RefPtr holds a reference of its own besides the one that came with new; dropping the latter
    // leaves saved as the sole owner.
    saved->release();
    saved->init();
    saved->load_db();
    EXPECT_EQ(saved->getCoin(), c.keepsTheSave ? 777 : 300);
    EXPECT_EQ(saved->getTutoStep() > 14, c.keepsTheSave);
    EXPECT_EQ(data->getTutoStep() > 14, c.keepsTheSave);
    // Ends this case's fade so that the next one starts from a settled scene.
    finishFade();
  }
}

// Failed sign-up answers: each shows the message, stores nothing and sends nothing more.
struct SignupCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its suite.
  const char* name;
  engine::HttpResponse answer;
};

// Found by gtest through the argument's namespace; without it a failure would print the struct's
// raw bytes.
void PrintTo(const SignupCase& c, std::ostream* os) { *os << c.name; }

class FailedSignup : public TitleTest, public ::testing::WithParamInterface<SignupCase> {};

const char* const kGoodSignup = kGoodSignupText;

// An answer has to be checked completely before any of it is stored: one that was turned down
// after its first key had been saved would still show the message, but fail on hasKey below.
TEST_P(FailedSignup, ShowsTheErrorAndStoresNothing) {
  engine::TestHttpBackend& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  // Kept alive for the same reason as in the stopped-server case: the comparison of addresses
  // needs the old title's memory to stay in use.
  engine::RefPtr<engine::Scene> first(h.scene());
  touchTitle();
  ASSERT_EQ(backend.requests().size(), 1u);
  ASSERT_TRUE(backend.respondNext(GetParam().answer));
  h.tick();
  EXPECT_TRUE(communicationErrorShown());
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_NE(h.scene(), first.get());
  for (const char* key : {"preRequestData", "numKey", "strKey", "userId"}) EXPECT_FALSE(prefs().hasKey(key)) << key;
  // Still only the sign-up; going on to the version check would have made it two.
  EXPECT_EQ(backend.requests().size(), 1u);
}

// Sends the body exactly as given, where compressedAnswer packs its text first, so a case can use
// an empty or undecodable body. The transfer itself counts as successful, which leaves the status
// and the body as the only grounds for failure.
engine::HttpResponse rawAnswer(std::string body, long status = 200) {
  engine::HttpResponse response;
  response.succeeded = true;
  response.statusCode = status;
  response.body = std::move(body);
  return response;
}

// Strings with NUL bytes are given an explicit length, since construction from a plain literal
// would stop at the first NUL. KeyLongerThan64 uses 65 digits, one over the limit. DeeplyNested is
// balanced JSON with 200000 levels, which a parser recursing once per level could exhaust its
// stack on. AboveTheSizeLimit cuts the closing brace off the good answer, adds a pad of
// kMaxAnswerBytes letters and closes it again: the JSON stays valid, so only its size can be the
// reason for refusing it.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailedSignup,
    ::testing::Values(
        SignupCase{"TransferFailed", failedTransfer()},
        SignupCase{"Status500", compressedAnswer(kGoodSignup, 500)}, SignupCase{"EmptyBody", rawAnswer("")},
        SignupCase{"BodyDecodesToEmptyText", rawAnswer(DataConverter::lz4_compress(std::string("\0ab", 3)))},
        SignupCase{"DamagedBlock", rawAnswer(std::string("\x40\0\0\0\xff\xff", 6))},
        SignupCase{"ErrorCode",
                   compressedAnswer(R"({"error_cd":200101,"member_id":12,"num_key":"1","str_key":"2"})")},
        SignupCase{"MissingErrorCode", compressedAnswer(R"({"member_id":12,"num_key":"1","str_key":"2"})")},
        SignupCase{"NotJson", compressedAnswer("ok")},
        SignupCase{"NotAnObject", compressedAnswer("[100000]")},
        SignupCase{"MemberIdNotANumber",
                   compressedAnswer(R"({"error_cd":100000,"member_id":"12","num_key":"1","str_key":"2"})")},
        SignupCase{"KeysMissing", compressedAnswer(R"({"error_cd":100000,"member_id":12})")},
        SignupCase{"NulInTheNumericKey", compressedAnswer(R"({"error_cd":100000,"member_id":12,)"
                                                          R"("num_key":"12\u00003","str_key":"ab"})")},
        SignupCase{"LettersInTheNumericKey", compressedAnswer(R"({"error_cd":100000,"member_id":12,)"
                                                              R"("num_key":"12a","str_key":"ab"})")},
        SignupCase{
            "ControlCharacterInTheStringKey",
            compressedAnswer(R"({"error_cd":100000,"member_id":12,"num_key":"1","str_key":"a\u0001"})")},
        SignupCase{"EmptyStringKey",
                   compressedAnswer(R"({"error_cd":100000,"member_id":12,"num_key":"1","str_key":""})")},
        SignupCase{"KeyLongerThan64", compressedAnswer(R"({"error_cd":100000,"member_id":12,"num_key":")" +
                                                       std::string(65, '1') + R"(","str_key":"ab"})")},
        SignupCase{"MemberIdZero",
                   compressedAnswer(R"({"error_cd":100000,"member_id":0,"num_key":"1","str_key":"2"})")},
        SignupCase{"DeeplyNested",
                   compressedAnswer(R"({"error_cd":100000,"member_id":12,"num_key":"1",)"
                                    R"("str_key":"2","x":)" +
                                    std::string(200000, '[') + std::string(200000, ']') + "}")},
        SignupCase{
            "AboveTheSizeLimit",
            compressedAnswer(std::string(kGoodSignup).substr(0, std::strlen(kGoodSignup) - 1) +
                             ",\"pad\":\"" + std::string(velmora::build::kMaxAnswerBytes, 'a') + "\"}")}),
    [](const auto& p) { return std::string(p.param.name); });

// The accepted counterpart of FailedSignup. The fixed answer allows exact checks of all four
// stored keys, and a single tick is enough both to store them and to send the version check.
TEST_F(TitleChain, SignupStoresTheDecompressedAnswerAsBase64) {
  engine::TestHttpBackend& backend = useTestBackend();
  enterTitleAndWaitForLogo();
  touchTitle();
  ASSERT_TRUE(backend.respondNext(compressedAnswer(kGoodSignup)));
  h.tick();
  EXPECT_EQ(prefs().getStringForKey("preRequestData"), DataConverter::base64_encode_text(kGoodSignup));
  EXPECT_EQ(prefs().getStringForKey("numKey"), "1234567890123456");
  EXPECT_EQ(prefs().getStringForKey("strKey"), "abcdef");
  EXPECT_EQ(prefs().getIntegerForKey("userId", 0), 12);
  ASSERT_EQ(backend.requests().size(), 2u);
  // Built from the answer's text and not from the preferences, so a wrongly stored value could not
  // hide behind an equally wrong request.
  EXPECT_EQ(backend.requests()[1].request.body,
            "ldata=" + DataConverter::base64_encode_text(kGoodSignup) + "&ver_app=00.00.00&ver=0.0.0&size=l");
}

// Failed version-check answers: the message, a new title, and no ad-settings request.
class FailedLogin : public TitleTest, public ::testing::WithParamInterface<SignupCase> {};

// With an answer already stored the chain begins at the version check, so no sign-up has to be
// answered first. The value must be decodable Base64, or no request would be sent; the test
// backend does not look at what it contains.
TEST_P(FailedLogin, ShowsTheErrorAndGoesNoFurther) {
  engine::TestHttpBackend& backend = useTestBackend();
  prefs().setStringForKey("preRequestData", "c3RvcmVk");
  enterTitleAndWaitForLogo();
  touchTitle();
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].request.url, "http://127.0.0.1:9/ver/cf");
  ASSERT_TRUE(backend.respondNext(GetParam().answer));
  h.tick();
  EXPECT_TRUE(communicationErrorShown());
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_EQ(backend.requests().size(), 1u);
}

// RefusedForm and Status403WithoutACode mark the border with the stale sign-up cases: the statuses
// are the same 400 and 403, but without one of the codes 200200 to 200203 the failure is shown as
// a communication error.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailedLogin,
    ::testing::Values(SignupCase{"TransferFailed", failedTransfer()},
                      SignupCase{"RefusedForm", compressedAnswer(R"({"error_cd":200100})", 400)},
                      SignupCase{"Status403WithoutACode", compressedAnswer(R"({"error":"no"})", 403)},
                      SignupCase{"EmptyBody", rawAnswer("")},
                      SignupCase{"BodyDecodesToEmptyText",
                                 rawAnswer(DataConverter::lz4_compress(std::string("\0{}", 3)))},
                      SignupCase{"NotJson", compressedAnswer("fine")}),
    [](const auto& p) { return std::string(p.param.name); });

// Ad-settings answers: only a failed transfer or a status other than 200 stops the way to the
// field; otherwise the field opens, and the settings change only with a successful answer.
struct AdsCase {
  const char* name;
  engine::HttpResponse answer;
  bool opensField;
  int movieRewardPer;    // expected afterwards; 33 is the value stored before
  int defaultFrequency;  // expected afterwards; 2 is the value stored before
};

void PrintTo(const AdsCase& c, std::ostream* os) { *os << c.name; }

class AdSettings : public TitleTest, public ::testing::WithParamInterface<AdsCase> {};

// Takes the chain past the version check with a good answer, so that the case's own answer is the
// one to the ad-settings request.
TEST_P(AdSettings, OpensTheFieldUnlessTheTransferFailed) {
  engine::TestHttpBackend& backend = useTestBackend();
  prefs().setStringForKey("preRequestData", "c3RvcmVk");
  // 33 and 2 differ both from the values in the success case, 60 and 7, and from the default 0, so
  // a kept, a replaced and an erased setting can be told apart.
  prefs().setIntegerForKey("movieRewardPer", 33);
  prefs().setIntegerForKey("defaultFrequency", 2);
  enterTitleAndWaitForLogo();
  touchTitle();
  // For the version check the success code alone is enough; no other field is needed to go on.
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000})")));
  h.tick();
  ASSERT_EQ(backend.requests().size(), 2u);
  ASSERT_TRUE(backend.respondNext(GetParam().answer));
  h.tick();

  // The three checks turn on the same flag: either the field is open and no message was shown, or
  // a title is back with the message.
  EXPECT_EQ(dynamic_cast<GameScene*>(h.scene()) != nullptr, GetParam().opensField);
  EXPECT_EQ(dynamic_cast<TitleScene*>(h.scene()) != nullptr, !GetParam().opensField);
  EXPECT_EQ(communicationErrorShown(), !GetParam().opensField);
  EXPECT_EQ(prefs().getIntegerForKey("movieRewardPer", 0), GetParam().movieRewardPer);
  EXPECT_EQ(prefs().getIntegerForKey("defaultFrequency", 0), GetParam().defaultFrequency);
  // The version check and the ad settings; a failure at this last step does not start the chain
  // over by itself.
  EXPECT_EQ(backend.requests().size(), 2u);
}

// Each setting is judged on its own: PercentAbove100 keeps the old 33 but takes the new 7, while
// NegativeValues keeps both old values. A wrong or missing code leaves both alone even though the
// numbers would be acceptable. Status500 carries the same text as Success, so the status alone is
// what stops it.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdSettings,
    ::testing::Values(
        AdsCase{"Success", compressedAnswer(R"({"error_cd":100000,"default_frequency":7,"movie_reward_per":60})"), true, 60, 7},
        AdsCase{"PercentAbove100", compressedAnswer(R"({"error_cd":100000,"default_frequency":7,"movie_reward_per":101})"), true, 33, 7},
        AdsCase{"NegativeValues", compressedAnswer(R"({"error_cd":100000,"default_frequency":-1,"movie_reward_per":-5})"), true, 33, 2},
        AdsCase{"ErrorCode12", compressedAnswer(R"({"error_cd":12,"default_frequency":7,"movie_reward_per":60})"), true, 33, 2},
        AdsCase{"MissingErrorCode", compressedAnswer(R"({"default_frequency":7,"movie_reward_per":60})"), true, 33, 2},
        AdsCase{"EmptyBody", rawAnswer(""), true, 33, 2},
        AdsCase{"BodyDecodesToEmptyText", rawAnswer(DataConverter::lz4_compress(std::string("\0x", 2))), true, 33, 2},
        AdsCase{"NotJson", compressedAnswer("<html>"), true, 33, 2},
        AdsCase{"Status500", compressedAnswer(R"({"error_cd":100000,"default_frequency":7,"movie_reward_per":60})", 500), false, 33, 2},
        AdsCase{"TransferFailed", failedTransfer(), false, 33, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// An open request does not block the title: the second touch sends another version check while the
// first is still unanswered.
TEST_F(TitleChain, EachTouchOnTheReadyTitleStartsTheChainAgain) {
  engine::TestHttpBackend& backend = useTestBackend();
  prefs().setStringForKey("preRequestData", "c3RvcmVk");
  enterTitleAndWaitForLogo();
  touchTitle();
  touchTitle();
  ASSERT_EQ(backend.requests().size(), 2u);
  for (const auto& r : backend.requests()) EXPECT_EQ(r.request.tag, "ver_cf");
}

// The chain must not depend on its title still being the running scene: the answer comes after the
// title was replaced and has to lead to the ad-settings request all the same.
TEST_F(TitleChain, AnAnswerAfterTheTitleHasGoneStillCompletes) {
  engine::TestHttpBackend& backend = useTestBackend();
  prefs().setStringForKey("preRequestData", "c3RvcmVk");
  enterTitleAndWaitForLogo();
  touchTitle();
  h.runScene(engine::Scene::create());  // the title is replaced while the request is open
  // Frames for the change of scene to take effect before the answer is given.
  h.tick(2);
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000})")));
  h.tick();
  EXPECT_EQ(backend.requests().size(), 2u);
  EXPECT_EQ(backend.requests()[1].request.tag, "ddd_aaa");
}

}  // namespace
}  // namespace velmora::title_test
