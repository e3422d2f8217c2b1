// The bridge against Java classes that exist but lack the methods it calls: every operation takes
// its default result, and the analytics bridge logs the missing method under its tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "app/Loading.h"
#include "engine/jni.h"
#include "engine/text_input.h"
#include "support/jvm_support.h"
#include "platform/AdfurikunSupport.h"
#include "platform/FacebookSupport.h"
#include "platform/LocalNotification.h"
#include "platform/PartyTrackSupport.h"
#include "platform/PlatformSupport.h"
#include "platform/TwitterSupport.h"

namespace {

using namespace brask::plugin;
using MissingMethods = velmora::testing::JvmTest;

// Calls the bridge's operations where the Java class is found but the method is not, and checks
// what each falls back to. The first test sets the premise for the others: the lookup gets past
// the class and fails at the method. Operations with a result are checked by that result, silent
// ones by capturing stderr, and the keyboard by the status in the call records an observer
// collects.
TEST_F(MissingMethods, TheClassesThemselvesAreThere) {
  for (const char* cls : {velmora::build::kJavaActivityClass, velmora::build::kJavaSupportClass}) {
    EXPECT_EQ(engine::jni::callStatic(cls, "noSuchMethod", "()V"), engine::jni::Status::kMethodNotFound) << cls;
  }
}

// JNI looks a method up by name and signature together, so a getAppVer with another return type
// counts as missing.
TEST_F(MissingMethods, AppVerIsTheDefaultEvenWithAGetAppVerOfAnotherType) {
  EXPECT_EQ(PlatformSupport::appVer(), "00.00.00");
}

TEST_F(MissingMethods, IsPreparedIsFalse) { EXPECT_FALSE(AdfurikunSupport::isPrepared()); }

TEST_F(MissingMethods, OperationsWithoutResultDoNothingAndLogNothing) {
  // These calls return nothing, so captured stderr is what the test can look at; the capture has
  // to begin before the first of them.
  velmora::testing::StderrCapture err;
  Loading::show();
  Loading::dismiss();
  PlatformSupport::openMailer("a@b", 0, "1", "2", "3");
  PlatformSupport::tokenRegister();
  PlatformSupport::screenShot();
  TwitterSupport::openTweetDialog("t", "i");
  FacebookSupport::openFacebookDialog("f", "i");
  LocalNotification::show("n", 10, 1);
  LocalNotification::cancel(1);
  AdfurikunSupport::showIntersAdView();
  AdfurikunSupport::showMovieReward();
  EXPECT_EQ(err.take(), "");
}

TEST_F(MissingMethods, AnalyticsLogsTheMissingMethodByName) {
  velmora::testing::StderrCapture err;
  PartyTrackSupport::start();
  PartyTrackSupport::sendEventWithID(50574);
  // The whole text is compared, so the two lines must come in call order with nothing else between
  // or after them.
  EXPECT_EQ(err.take(),
            "E/PartyTrackSupportJni: Failed to get method id of start\n"
            "E/PartyTrackSupportJni: Failed to get method id of sendEventWithID\n");
}

// The activity has neither the keyboard natives nor showKeyboard, hideKeyboard and setClipboardText.
TEST_F(MissingMethods, TheKeyboardDoesNothingAndTheClipboardRefuses) {
  struct Client : engine::TextInputClient {
    void insertText(const std::string&) override {}
    void setComposition(const std::string&, int) override {}
    void deleteBackward() override {}
    void submit() override {}
    void focusLost() override {}
  } client;
  std::vector<engine::jni::CallRecord> records;
  const int observer =
      engine::jni::addCallObserver([&records](const engine::jni::CallRecord& r) { records.push_back(r); });
  // Binding fails, yet the Java backend is in place afterwards: the three calls below still reach
  // it and are recorded.
  EXPECT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass),
            engine::jni::Status::kMethodNotFound);
  engine::TextInput& input = engine::TextInput::instance();
  input.focus(&client, {"text", 0, false, engine::KeyboardKind::Text, {}});
  input.blur(&client);
  EXPECT_FALSE(input.setClipboardText("code"));
  // The observer's lambda holds a reference to the local records, so it is removed before they go
  // out of scope.
  engine::jni::removeCallObserver(observer);
  input.setBackend(nullptr);
  // One record each for the show, the hide and the clipboard call; the failed binding adds none.
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) EXPECT_EQ(r.status, engine::jni::Status::kMethodNotFound) << r.method;
}

}  // namespace
