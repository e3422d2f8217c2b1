// The bridge when the Java side is not there: with no JVM at all, and with a JVM whose class path
// holds none of the game's classes (this program's JVM has an empty class path). Every operation
// takes its default result, and only the analytics bridge writes to the system log.
#include <gtest/gtest.h>

#include <string>

#include "app/Loading.h"
#include "engine/jni.h"
#include "support/jvm_support.h"
#include "platform/AdfurikunSupport.h"
#include "platform/FacebookSupport.h"
#include "platform/LocalNotification.h"
#include "platform/PartyTrackSupport.h"
#include "platform/PlatformSupport.h"
#include "platform/TwitterSupport.h"

namespace {

using namespace brask::plugin;

// Runs every operation without a result; none may fail or write anything.
void runEveryVoidOperation() {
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
}

class WithoutJvm : public ::testing::Test {
 protected:
  void SetUp() override { engine::jni::setJavaVM(nullptr); }
};

TEST_F(WithoutJvm, ResultsAreTheDefaults) {
  EXPECT_EQ(PlatformSupport::appVer(), "00.00.00");
  EXPECT_FALSE(AdfurikunSupport::isPrepared());
}

TEST_F(WithoutJvm, OperationsWithoutResultDoNothingAndLogNothing) {
  velmora::testing::StderrCapture err;
  runEveryVoidOperation();
  EXPECT_EQ(err.take(), "");
}

TEST_F(WithoutJvm, AnalyticsLogsThatItHasNoEnvironment) {
  velmora::testing::StderrCapture err;
  PartyTrackSupport::start();
  PartyTrackSupport::sendEventWithID(50574);
  EXPECT_EQ(err.take(),
            "E/PartyTrackSupportJni: Failed to get the environment using GetEnv()\n"
            "E/PartyTrackSupportJni: Failed to get the environment using GetEnv()\n");
}

using WithoutClasses = velmora::testing::JvmTest;

TEST_F(WithoutClasses, ResultsAreTheDefaults) {
  EXPECT_EQ(PlatformSupport::appVer(), "00.00.00");
  EXPECT_FALSE(AdfurikunSupport::isPrepared());
}

TEST_F(WithoutClasses, OperationsWithoutResultDoNothingAndLogNothing) {
  velmora::testing::StderrCapture err;
  runEveryVoidOperation();
  EXPECT_EQ(err.take(), "");
}

TEST_F(WithoutClasses, AnalyticsWithoutItsClassIsSilent) {
  velmora::testing::StderrCapture err;
  PartyTrackSupport::start();
  PartyTrackSupport::sendEventWithID(50574);
  EXPECT_EQ(err.take(), "");
}

TEST_F(WithoutClasses, TheJvmItselfWorks) {
  // The defaults above come from the missing classes, not from a broken JVM.
  EXPECT_EQ(engine::jni::callStaticString("java/lang/Integer", "toString", "(I)Ljava/lang/String;", {-12}), "-12");
}

}  // namespace
