// What the title says to the Java side, as the recording Java classes saw it: the loading overlay
// around every request (dismissed before any message), the version in the label and the request
// bodies, the push registration at the logo's end, the mail composer's count and the analytics
// event of a registration.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "engine/button.h"
#include "engine/jni.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "support/jvm_support.h"
#include "net/ServerProtocol.h"
#include "title_fixture.h"

namespace velmora::title_test {
namespace {

constexpr const char* kCalls = "org/velmora/test/Calls";

// Taking also empties the Java record, so each call returns only what was made since the last one.
// No calls give an empty list, while a failed JNI call gives the line "<take failed>", which
// matches no expected call.
std::vector<std::string> takeCalls() {
  const std::string all =
      engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
  std::vector<std::string> lines;
  std::stringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using Calls = std::vector<std::string>;

// Takes the calls made so far whenever a message box is shown.
class CallsAtMessageBox : public RecordingOverlays {
 public:
  // Because taking empties the record, the calls made before the box end up here and a later
  // takeCalls sees only those that follow it.
  void showMessageBox(const std::string& title, const std::string& text) override {
    RecordingOverlays::showMessageBox(title, text);
    callsBeforeBox = takeCalls();
  }
  Calls callsBeforeBox;
};

class TitleBridge : public TitleTest {
 protected:
  // The base SetUp comes first because it installs its own overlays, which are replaced here. Both
  // pointers must name the same object, since communicationErrorShown reads the boxes through
  // `overlays`.
  void SetUp() override {
    TitleTest::SetUp();
    JavaVM_* vm = velmora::testing::sharedJvm();
    ASSERT_NE(vm, nullptr) << "the embedded JVM could not be created";
    engine::jni::setJavaVM(vm);
    // The JVM is shared and its output keeps growing, so TearDown looks only at what was printed
    // after this mark.
    outputMark = velmora::testing::jvmOutput().size();
    engine::jni::callStatic(kCalls, "setVersion", "(Ljava/lang/String;)V", {"1.2.3"});
    boxCalls = std::make_shared<CallsAtMessageBox>();
    overlays = boxCalls;
    engine::setOverlays(boxCalls);
    // Drops whatever was recorded up to here, so a test starts with an empty record.
    takeCalls();
  }
  // The VM stays set until the base TearDown is done, so what that prints is checked too. It is
  // then unset, so that later tests run without the Java side.
  void TearDown() override {
    TitleTest::TearDown();
    const std::string printed = velmora::testing::jvmOutput().substr(outputMark);
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    engine::jni::setJavaVM(nullptr);
  }

  std::shared_ptr<CallsAtMessageBox> boxCalls;
  std::size_t outputMark = 0;
};

TEST_F(TitleBridge, ChainShowsAndDismissesTheOverlayAroundEachRequest) {
  startServer();
  h.runScene(TitleScene::create());
  h.advance(3.0);
  // Drops the calls made while the title opened, such as the push registration at the logo's end.
  takeCalls();
  touchTitle();
  EXPECT_EQ(takeCalls(), (Calls{"progressShow(0)", "getAppVer()"}));
  EXPECT_EQ(forwarding->requests()[0].body, "ver_app=1.2.3&type=2");
  awaitAnswers(1);
  // One tick delivers the answer and sends the next request, so the old overlay is dismissed
  // before the new one is shown.
  EXPECT_EQ(takeCalls(), (Calls{"progressFinish()", "progressShow(0)", "getAppVer()"}));
  EXPECT_NE(forwarding->requests()[1].body.find("&ver_app=1.2.3&ver=0.0.0&size=l"), std::string::npos);
  awaitAnswers(2);
  // The third request is the ad settings GET, which carries no version, so getAppVer is not called
  // for it.
  EXPECT_EQ(takeCalls(), (Calls{"progressFinish()", "progressShow(0)"}));
  awaitAnswers(3);
  EXPECT_EQ(takeCalls(), (Calls{"progressFinish()"}));
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
}

TEST_F(TitleBridge, FailedAnswerDismissesTheOverlayBeforeTheMessage) {
  engine::TestHttpBackend& backend = useTestBackend();
  h.runScene(TitleScene::create());
  h.advance(3.0);
  touchTitle();
  // Drops the calls of the touch itself, so callsBeforeBox holds only what the failed answer
  // caused.
  takeCalls();
  ASSERT_TRUE(backend.respondNext(failedTransfer()));
  h.tick();
  ASSERT_TRUE(communicationErrorShown());
  EXPECT_EQ(boxCalls->callsBeforeBox, (Calls{"progressFinish()"}));
}

TEST_F(TitleBridge, LogoEndRegistersForPushMessagesOnce) {
  useTestBackend();
  h.runScene(TitleScene::create());
  h.advance(2.3);
  // At 2.3 seconds the logo is still running and nothing may be registered yet. The next take
  // covers the two seconds after that and must hold exactly one registration.
  for (const auto& call : takeCalls()) EXPECT_NE(call, "sGcmRegister()");
  h.advance(2.0);
  EXPECT_EQ(takeCalls(), (Calls{"sGcmRegister()"}));
}

TEST_F(TitleBridge, VersionLabelShowsTheApplicationVersion) {
  useTestBackend();
  h.runScene(TitleScene::create());
  auto* version = titleLayer()->find<engine::Label>("Label_Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getString(), "Version1.2.3");
}

TEST_F(TitleBridge, InfoButtonSendsItsCountToTheMailComposer) {
  useTestBackend();
  engine::Preferences::instance().setIntegerForKey("userId", 77);
  h.runScene(TitleScene::create());
  engine::Button* info = nullptr;
  // Keeps the last button among the layer's direct children.
  for (const auto& child : titleLayer()->getChildren())
    if (auto* button = dynamic_cast<engine::Button*>(child.get())) info = button;
  ASSERT_NE(info, nullptr);
  takeCalls();
  // The count is raised before it is sent: the first touch sends 1 and the second 2, and the
  // preference holds the same number afterwards. The stored userId 77 arrives as text.
  for (int use = 1; use <= 2; ++use) {
    h.touch(h.centreOf(info));
    const std::string expected = "openMailer(\"" + std::string(velmora::build::kSupportMail) + "\", " +
                                 std::to_string(use) + ", \"77\", \"0.0.0\", \"\")";
    EXPECT_EQ(takeCalls(), (Calls{expected})) << "use " << use;
    EXPECT_EQ(engine::Preferences::instance().getIntegerForKey("mailerOpenCount", 0), use);
  }
}

TEST_F(TitleBridge, RegistrationSendsTheAnalyticsEvent) {
  engine::TestHttpBackend& backend = useTestBackend();
  h.runScene(engine::Scene::create());
  velmora::net::requestRegist();
  EXPECT_EQ(takeCalls(), (Calls{"progressShow(0)"}));
  ASSERT_TRUE(backend.respondNext(compressedAnswer(R"({"error_cd":100000})")));
  h.tick();
  const Calls calls = takeCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "progressFinish()");
  // Only the name before '#' and the arguments from '(' on are compared; what stands between them
  // is left open. The call at index 1 is merely counted.
  EXPECT_EQ(calls[2].substr(0, calls[2].find('#')), "sendEventWithID");
  EXPECT_EQ(calls[2].substr(calls[2].find('(')), "(50574)");
}

}  // namespace
}  // namespace velmora::title_test
