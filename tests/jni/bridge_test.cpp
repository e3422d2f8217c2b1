// The platform services bridge and the loading overlay against recording Java classes in a real
// embedded JVM: every operation's Java method, signature and arguments, strings in both
// directions, the reward entry points called from Java, and the JNI helpers themselves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <velmora/build_settings.h>

#include "app/Loading.h"
#include "app/RewardEntryPoints.h"
#include "engine/jni.h"
#include "jni/jni_internal.h"
#include "support/jvm_support.h"
#include "platform/AdfurikunSupport.h"
#include "platform/FacebookSupport.h"
#include "platform/LocalNotification.h"
#include "platform/PartyTrackSupport.h"
#include "platform/PlatformSupport.h"
#include "platform/TwitterSupport.h"

namespace {

using engine::jni::Status;
using ::testing::HasSubstr;
using namespace brask::plugin;

// Tests the native bridge from both ends: a test calls a bridge function, the recording Java
// classes log the call as Java saw it, and takeCalls() brings that log back as text to compare.
// The log and the prepared answers live on the Java side and outlast a test, so BridgeTest resets
// them before each one. Reward tests go a step further, from Java back into native functions that
// count their runs. The helper tests call engine::jni directly and check that each kind of failure
// has its own status and leaves the environment usable.
constexpr const char* kCalls = "org/velmora/test/Calls";
constexpr const char* kProbe = "org/velmora/test/Probe";

// Reading also empties the log, so two takes in one test see separate calls. The fallback text
// keeps a failed read from passing for an empty log where a test expects "".
std::string takeCalls() {
  return engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
}

// Compares code points as hexadecimal ASCII text, so a wrong conversion on the way into Java
// cannot be hidden by the opposite mistake on the way back.
std::string lastTextCodePoints() {
  return engine::jni::callStaticString(kCalls, "lastTextCodePoints", "()Ljava/lang/String;").value_or("<failed>");
}

class BridgeTest : public velmora::testing::JvmTest {
 protected:
  // The base set-up must come first, because the calls below already need a working VM.
  void SetUp() override {
    JvmTest::SetUp();
    // Drops what an earlier test left in the log; some tests, such as the one for a null version,
    // never read it.
    takeCalls();
    engine::jni::callStatic(kCalls, "setVersion", "(Ljava/lang/String;)V", {"1.2.3"});
    engine::jni::callStatic(kCalls, "setPrepared", "(Z)V", {true});
    engine::jni::callStatic(kCalls, "setRewardOutcome", "(I)V", {0});
  }
};

// Each bridge operation, the exact Java call it makes (method and arguments as Java saw them).
struct OperationCase {
  const char* name;
  void (*run)();
  // Expected log text, with object serials already replaced by "*"; a bridge call that makes two
  // Java calls has two lines here.
  const char* javaCall;
};

// The mailer rows fix the rule that Java gets the count plus one: 4 arrives as 5, 0 as 1 and -1 as
// 0. Null strings arrive as empty ones, and the image path given to the two share dialogs does not
// reach Java at all.
const OperationCase kOperations[] = {
    {"Loading_show", [] { Loading::show(); }, "progressShow(0)"},
    {"Loading_dismiss", [] { Loading::dismiss(); }, "progressFinish()"},
    {"tokenRegister", [] { PlatformSupport::tokenRegister(); }, "sGcmRegister()"},
    {"screenShot", [] { PlatformSupport::screenShot(); }, "screenShot()"},
    {"openMailer", [] { PlatformSupport::openMailer("help@velmora.invalid", 4, "777", "1.0.0", "extra text"); },
     "openMailer(\"help@velmora.invalid\", 5, \"777\", \"1.0.0\", \"extra text\")"},
    {"openMailer_countZeroPassesOne", [] { PlatformSupport::openMailer("a@b", 0, "1", "2", "3"); },
     "openMailer(\"a@b\", 1, \"1\", \"2\", \"3\")"},
    {"openMailer_nullStringsPassEmpty", [] { PlatformSupport::openMailer(nullptr, -1, nullptr, nullptr, nullptr); },
     "openMailer(\"\", 0, \"\", \"\", \"\")"},
    {"tweet_passesTextOnly", [] { TwitterSupport::openTweetDialog("share me", "/tmp/screenshot.png"); },
     "tweet(\"share me\")"},
    {"facebook_passesTextOnly", [] { FacebookSupport::openFacebookDialog("share me too", "/tmp/screenshot.png"); },
     "facebook(\"share me too\")"},
    {"showLocalNotification", [] { LocalNotification::show("grown", 95, 1); },
     "showLocalNotification(\"grown\", 95, 1)"},
    {"cancelLocalNotification", [] { LocalNotification::cancel(1); }, "cancelLocalNotification(1)"},
    {"showIntersAdView", [] { AdfurikunSupport::showIntersAdView(); }, "showIntersAdView()"},
    {"showMovieReward", [] { AdfurikunSupport::showMovieReward(); }, "showMovieReward()"},
    {"sendEventWithID", [] { PartyTrackSupport::sendEventWithID(50574); },
     "new AnalyticsSupport#*()\nsendEventWithID#*(50574)"},
};

// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class BridgeOperationTest : public BridgeTest, public ::testing::WithParamInterface<OperationCase> {};

// Replaces the serial numbers of analytics objects ("#12") with "#*".
std::string withoutSerials(std::string text) {
  // The search resumes one past each '#', so a mark that was already rewritten is not found again
  // even though the text has changed length.
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    // Moves end past the digits: for "#12(" it stops at the bracket, and the two digits between
    // are replaced by one "*". A '#' without digits gets a "*" as well.
    std::size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    text.replace(at + 1, end - at - 1, "*");
  }
  return text;
}

TEST_P(BridgeOperationTest, CallsItsJavaMethodWithItsArguments) {
  GetParam().run();
  // Compares the whole log, so an extra Java call fails the test just as a wrong argument does.
  EXPECT_EQ(withoutSerials(takeCalls()), GetParam().javaCall);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, BridgeOperationTest, ::testing::ValuesIn(kOperations),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(BridgeTest, AppVerReturnsTheJavaVersionText) {
  engine::jni::callStatic(kCalls, "setVersion", "(Ljava/lang/String;)V", {"3.14.15"});
  EXPECT_EQ(PlatformSupport::appVer(), "3.14.15");
  EXPECT_EQ(takeCalls(), "getAppVer()");
}

TEST_F(BridgeTest, AppVerWithANullJavaStringIsEmpty) {
  engine::jni::callStatic(kCalls, "setVersion", "(Ljava/lang/String;)V", {"null"});
  // A null string from Java counts as a completed call with empty text. It is not the failed call
  // that makes appVer() answer "00.00.00".
  EXPECT_EQ(PlatformSupport::appVer(), "");
}

TEST_F(BridgeTest, IsPreparedReturnsTheJavaAnswer) {
  // The third value repeats the first after a change, which shows that the answer is asked for
  // anew each time and not remembered.
  for (bool prepared : {true, false, true}) {
    engine::jni::callStatic(kCalls, "setPrepared", "(Z)V", {prepared});
    EXPECT_EQ(AdfurikunSupport::isPrepared(), prepared);
    EXPECT_EQ(takeCalls(), "isPrepared()");
  }
}

// The serial numbers of the analytics objects named in the calls, in call order.
std::vector<int> serials(const std::string& calls) {
  std::vector<int> out;
  for (std::size_t at = calls.find('#'); at != std::string::npos; at = calls.find('#', at + 1)) {
    // atoi stops at the first character that is not a digit, so "#12(" gives 12.
    out.push_back(std::atoi(calls.c_str() + at + 1));
  }
  return out;
}

TEST_F(BridgeTest, AnalyticsStartMakesANewObjectWithTheBuildsIdAndKey) {
  PartyTrackSupport::start();
  PartyTrackSupport::start();
  // The text one start() must leave: the id is logged bare because it goes over as a number, while
  // the key is logged in quotes as a string.
  std::string expected = "new AnalyticsSupport#*()\nstart#*(" + std::string(velmora::build::kAnalyticsAppId) +
                         ", \"" + velmora::build::kAnalyticsAppKey + "\")";
  std::string calls = takeCalls();
  EXPECT_EQ(withoutSerials(calls), expected + "\n" + expected);
  // Each call makes its own object and calls the method on the object it just made.
  std::vector<int> ids = serials(calls);
  // Two starts give four numbers, in the order new, start, new, start. The assertion stops the
  // test before the indexing below could run past the end.
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[2], ids[3]);
  EXPECT_NE(ids[0], ids[2]);
}

TEST_F(BridgeTest, AnalyticsSuccessLogsNothing) {
  velmora::testing::StderrCapture err;
  PartyTrackSupport::start();
  PartyTrackSupport::sendEventWithID(1);
  // Looks for the bridge's log tag only, so other text on the error stream does not matter here.
  EXPECT_EQ(err.take().find("PartyTrackSupportJni"), std::string::npos);
}

// Text as the native side holds it (UTF-8), and the code points Java must see.
struct TextCase {
  const char* name;
  // A std::string rather than a C string, because one row carries a zero byte inside the text.
  std::string utf8;
  const char* codePoints;
};

// The emoji and the embedded zero are the rows where JNI's modified UTF-8 differs from standard
// UTF-8. The cat's four bytes F0 9F 90 88 are the single code point 1f408, which Java holds as two
// UTF-16 units. The row with the zero gives its length of 3, since the text would otherwise end
// after "a".
const TextCase kTexts[] = {
    {"Ascii", "share", "73 68 61 72 65"},
    {"Empty", "", ""},
    {"Japanese", "すべての種が育ったよ♪", "3059 3079 3066 306e 7a2e 304c 80b2 3063 305f 3088 266a"},
    {"EmojiOutsideTheBmp", "猫\xF0\x9F\x90\x88!", "732b 1f408 21"},
    {"EmbeddedZero", std::string("a\0b", 3), "61 0 62"},
    {"LineBreaks", "一\n二\n", "4e00 a 4e8c a"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BridgeTextTest : public BridgeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BridgeTextTest, ArrivesInJavaIntact) {
  // show() accepts the std::string itself, so the text keeps its length and an embedded zero does
  // not cut it short.
  LocalNotification::show(GetParam().utf8, 60, 1);
  EXPECT_EQ(lastTextCodePoints(), GetParam().codePoints);
}

TEST_P(BridgeTextTest, ComesBackFromJavaIntact) {
  // echo sends the text through both conversions. Together with the test above, which checks the
  // way in alone, a failure here points to the way back.
  EXPECT_EQ(engine::jni::callStaticString(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;",
                                          {GetParam().utf8}),
            GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, BridgeTextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(BridgeTest, MalformedUtf8ArrivesWithReplacementCharacters) {
  // C3 opens a two-byte sequence, but "(" cannot continue it. Only the C3 becomes fffd, and the
  // bracket survives as 28.
  TwitterSupport::openTweetDialog("x\xC3(", nullptr);
  EXPECT_EQ(lastTextCodePoints(), "78 fffd 28");
}

TEST_F(BridgeTest, AppVerBringsBackJapaneseAndEmoji) {
  const std::string version = "版\xF0\x9F\x98\x80 2";
  engine::jni::callStatic(kCalls, "setVersion", "(Ljava/lang/String;)V", {version});
  EXPECT_EQ(PlatformSupport::appVer(), version);
}

// Reward entry points: Java's native feaver() and feavercancel() reach the installed handlers.
int g_feavers = 0;
// Counters at namespace scope, because the handlers that raise them are lambdas without captures.
int g_cancels = 0;

class RewardEntryTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    g_feavers = g_cancels = 0;
    velmora::app::setRewardHandlers([] { ++g_feavers; }, [] { ++g_cancels; });
    // A fatal failure during set-up makes GoogleTest skip the test body, so no reward test runs
    // with unbound natives.
    ASSERT_TRUE(velmora::app::bindRewardEntryPoints());
  }
  void TearDown() override {
    // Only the handlers go; the Java natives stay bound for the life of the process and must cope
    // with having none.
    velmora::app::setRewardHandlers(nullptr, nullptr);
    BridgeTest::TearDown();
  }
};

TEST_F(RewardEntryTest, WatchedVideoCallsFeaverFromJava) {
  engine::jni::callStatic(kCalls, "setRewardOutcome", "(I)V", {1});
  // The whole round trip happens inside this call: native to Java, Java's feaver() back to native,
  // then the handler. The counters can therefore be read at once.
  AdfurikunSupport::showMovieReward();
  EXPECT_EQ(g_feavers, 1);
  EXPECT_EQ(g_cancels, 0);
}

TEST_F(RewardEntryTest, ClosedVideoCallsFeavercancelFromJava) {
  engine::jni::callStatic(kCalls, "setRewardOutcome", "(I)V", {2});
  AdfurikunSupport::showMovieReward();
  EXPECT_EQ(g_feavers, 0);
  EXPECT_EQ(g_cancels, 1);
}

TEST_F(RewardEntryTest, JavaNativesWithoutHandlersDoNothing) {
  velmora::app::setRewardHandlers(nullptr, nullptr);
  // kOk shows that Java still found its native method; had it been unbound, Java would have thrown
  // and the status would differ.
  EXPECT_EQ(engine::jni::callStatic(velmora::build::kJavaActivityClass, "feaver", "()V"), Status::kOk);
  EXPECT_EQ(engine::jni::callStatic(velmora::build::kJavaActivityClass, "feavercancel", "()V"), Status::kOk);
  EXPECT_EQ(g_feavers + g_cancels, 0);
}

// bindActionNatives: each bound function runs from Java and keeps its place; a full table refuses a
// new function but still takes one it holds. The table lives as long as the process, so the reward
// entry points take their places first, as they would in the game.
int g_actionRuns[engine::jni::kMaxActionNatives + 1] = {};
// Each N makes a distinct function with its own address and counter. The table tells functions
// apart, so a single shared one would take only one place.
template <int N>
void countRun() {
  ++g_actionRuns[N];
}
template <int... N>
constexpr std::array<void (*)(), sizeof...(N)> runners(std::integer_sequence<int, N...>) {
  return {&countRun<N>...};
}

TEST_F(BridgeTest, ActionNativesRunTheirFunctionsUntilTheTableIsFull) {
  // A repeated run finds its functions still bound (binding again reuses their places), but counts
  // their runs afresh.
  std::fill(std::begin(g_actionRuns), std::end(g_actionRuns), 0);
  ASSERT_TRUE(velmora::app::bindRewardEntryPoints());
  // One function more than the table can hold, so the loop below meets a refusal before it runs
  // out of functions.
  const auto functions = runners(std::make_integer_sequence<int, engine::jni::kMaxActionNatives + 1>());
  const char* activity = velmora::build::kJavaActivityClass;
  std::size_t bound = 0;
  // Every pass binds the same Java name to the next function, so the call inside the loop runs the
  // newest one. The loop ends at the first refusal, with bound as the index of the refused
  // function.
  while (bound < functions.size() &&
         engine::jni::bindActionNatives(activity, {{"feaver", functions[bound]}}) == Status::kOk) {
    EXPECT_EQ(engine::jni::callStatic(activity, "feaver", "()V"), Status::kOk);
    ++bound;
  }
  // The two reward entry points hold places already, so at least two fewer than the maximum are
  // left. This also keeps functions[bound] within the array.
  ASSERT_LE(bound, std::size_t(engine::jni::kMaxActionNatives - 2));
  // Exactly one run each: a later binding neither took over an earlier function's place nor ran it
  // again.
  for (std::size_t i = 0; i < bound; ++i) EXPECT_EQ(g_actionRuns[i], 1) << "function " << i;
  EXPECT_EQ(engine::jni::bindActionNatives(activity, {{"feaver", functions[bound]}}), Status::kBadArguments);
  EXPECT_EQ(engine::jni::bindActionNatives(activity, {{"feaver", functions[0]}}), Status::kOk);
  engine::jni::callStatic(activity, "feaver", "()V");
  // One run from the loop and one from the call just made, through the place the function already
  // had.
  EXPECT_EQ(g_actionRuns[0], 2);
  // Also gives feaver back to the reward handlers, since the calls above left it bound to a
  // counting function.
  EXPECT_TRUE(velmora::app::bindRewardEntryPoints()) << "the entry points keep their places";
}

// The JNI helpers.
using JniHelperTest = BridgeTest;

TEST_F(JniHelperTest, StaticCallsReturnTheirJavaResults) {
  // Each argument fills its own decimal digit, so the result 321 shows at a glance if one was lost
  // or passed twice.
  EXPECT_EQ(engine::jni::callStaticInt(kProbe, "sum", "(III)I", {1, 20, 300}), 321);
  EXPECT_EQ(engine::jni::callStaticBoolean(kProbe, "negate", "(Z)Z", {false}), true);
  // One emoji is four bytes in UTF-8 but two UTF-16 units, and Java's length() counts the units.
  EXPECT_EQ(engine::jni::callStaticInt(kProbe, "length", "(Ljava/lang/String;)I", {"\xF0\x9F\x98\x80"}), 2);
  EXPECT_EQ(engine::jni::callStaticString(kProbe, "nullText", "()Ljava/lang/String;"), "");
}

// Calls that cannot complete, and the status each reports.
struct FailureCase {
  const char* name;
  const char* classPath;
  const char* method;
  const char* signature;
  Status expected;
};

// JNI looks a method up by name and signature together, so an existing name with another or a
// broken signature is reported as not found.
const FailureCase kFailures[] = {
    {"MissingClass", "org/velmora/test/Missing", "echo", "(Ljava/lang/String;)Ljava/lang/String;",
     Status::kClassNotFound},
    {"MissingMethod", kProbe, "noSuchMethod", "(Ljava/lang/String;)Ljava/lang/String;", Status::kMethodNotFound},
    {"WrongSignature", kProbe, "echo", "(I)Ljava/lang/String;", Status::kMethodNotFound},
    {"MalformedSignature", kProbe, "echo", "(Ljava/lang/String", Status::kMethodNotFound},
    {"Throws", kProbe, "failWithText", "(Ljava/lang/String;)Ljava/lang/String;", Status::kJavaException},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class JniFailureTest : public BridgeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(JniFailureTest, ReportsWhyAndLeavesNoExceptionPending) {
  const FailureCase& c = GetParam();
  Status status = Status::kOk;
  // The same text argument serves every row. It does not fit "(I)", yet that row expects
  // kMethodNotFound, so the lookup has to be reported ahead of an argument mismatch.
  EXPECT_EQ(engine::jni::callStaticString(c.classPath, c.method, c.signature, {"x"}, &status), std::nullopt);
  EXPECT_EQ(status, c.expected) << engine::jni::toString(status);
  // The environment is usable at once: the next call succeeds.
  EXPECT_EQ(engine::jni::callStaticString(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {"ok"}), "ok");
}

INSTANTIATE_TEST_SUITE_P(Failures, JniFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(JniHelperTest, ArgumentsThatDoNotFitTheSignatureAreRefused) {
  // fail() throws whenever it runs, so kBadArguments instead of kJavaException shows that the
  // arguments were refused before Java was entered.
  EXPECT_EQ(engine::jni::callStatic(kProbe, "fail", "(Ljava/lang/String;)V", {42}), Status::kBadArguments);
  EXPECT_EQ(engine::jni::callStatic(kProbe, "fail", "(Ljava/lang/String;)V"), Status::kBadArguments);
  EXPECT_EQ(engine::jni::callStaticInt(kProbe, "sum", "(III)I", {1, 2}), std::nullopt);
  // A boolean is not converted to an int, even though C++ itself would allow it.
  EXPECT_EQ(engine::jni::callStaticInt(kProbe, "sum", "(III)I", {1, true, 3}), std::nullopt);
  // A void helper refuses a method with a result, and the other way round.
  EXPECT_EQ(engine::jni::callStatic(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {"a"}),
            Status::kBadArguments);
  Status status = Status::kOk;
  EXPECT_EQ(engine::jni::callStaticBoolean(kProbe, "sum", "(III)I", {1, 2, 3}, &status), std::nullopt);
  EXPECT_EQ(status, Status::kBadArguments);
  EXPECT_EQ(takeCalls(), "");
}

TEST_F(JniHelperTest, AJavaExceptionFromAVoidCallIsClearedAndReported) {
  EXPECT_EQ(engine::jni::callStatic(kProbe, "fail", "(Ljava/lang/String;)V", {"boom"}), Status::kJavaException);
  // A pending exception would spoil this call, so the plain result 3 proves that the one before
  // was cleared.
  EXPECT_EQ(engine::jni::callStaticInt(kProbe, "sum", "(III)I", {1, 1, 1}), 3);
}

TEST_F(JniHelperTest, InstanceCallFailuresReportTheirStep) {
  EXPECT_EQ(engine::jni::callOnNewObject("org/velmora/test/Missing", "start", "(ILjava/lang/String;)V", {1, "k"}),
            Status::kClassNotFound);
  EXPECT_EQ(engine::jni::callOnNewObject("org/velmora/test/NoDefaultConstructor", "start",
                                         "(ILjava/lang/String;)V", {1, "k"}),
            Status::kConstructorNotFound);
  EXPECT_EQ(engine::jni::callOnNewObject("org/velmora/test/ThrowingConstructor", "start",
                                         "(ILjava/lang/String;)V", {1, "k"}),
            Status::kJavaException);
  EXPECT_EQ(engine::jni::callOnNewObject(velmora::build::kJavaAnalyticsClass, "stop", "()V"),
            Status::kMethodNotFound);
  // Only the last case leaves a trace: the object is created before its method is looked up, so a
  // missing method still costs one constructor call.
  EXPECT_EQ(withoutSerials(takeCalls()), "new AnalyticsSupport#*()");
}

TEST_F(JniHelperTest, ManyCallsKeepTheLocalReferenceTableFlat) {
  // Each call deletes what it made; a leak would overflow the local frame and -Xcheck:jni reports it.
  for (int i = 0; i < 2000; ++i) {
    PlatformSupport::openMailer("a@b", i, "u", "v", "x");
    // Asserts rather than expects, so that a broken bridge stops at the first pass instead of
    // reporting up to 2000 failures.
    ASSERT_EQ(PlatformSupport::appVer(), "1.2.3");
  }
  takeCalls();
}

TEST_F(JniHelperTest, AThreadWithoutEnvironmentIsAttachedAndDetachedWhenItEnds) {
  std::string name;
  bool aliveInside = false;
  std::thread worker([&] {
    JNIEnv_* first = nullptr;
    JNIEnv_* second = nullptr;
    EXPECT_EQ(engine::jni::getEnv(&first), Status::kOk);
    EXPECT_EQ(engine::jni::getEnv(&second), Status::kOk);
    // The first getEnv() attaches the thread; the second must find that attachment and return the
    // same environment.
    EXPECT_EQ(first, second);
    name = engine::jni::callStaticString(kProbe, "currentThreadName", "()Ljava/lang/String;").value_or("");
    // A control for the check after the join: threadAlive must know this name while the thread
    // runs, or its later "false" would prove nothing.
    aliveInside = engine::jni::callStaticBoolean(kProbe, "threadAlive", "(Ljava/lang/String;)Z", {name}).value_or(false);
    LocalNotification::cancel(7);
  });
  // Detaching happens as the thread ends, so Java may be asked about it only after the join.
  worker.join();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(aliveInside);
  EXPECT_EQ(engine::jni::callStaticBoolean(kProbe, "threadAlive", "(Ljava/lang/String;)Z", {name}), false);
  EXPECT_EQ(takeCalls(), "cancelLocalNotification(7)");
}

TEST_F(JniHelperTest, WithoutAJavaVmEveryCallFailsAtOnce) {
  JavaVM_* vm = engine::jni::getJavaVM();
  engine::jni::setJavaVM(nullptr);
  // Starts from a pointer that is not null, so the check below sees that getEnv() itself clears it
  // on failure.
  JNIEnv_* env = reinterpret_cast<JNIEnv_*>(this);
  EXPECT_EQ(engine::jni::getEnv(&env), Status::kNoJavaVM);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(PlatformSupport::appVer(), "00.00.00");
  EXPECT_FALSE(AdfurikunSupport::isPrepared());
  Loading::show();
  // The VM must be back before the log is read, because takeCalls() goes through it too.
  engine::jni::setJavaVM(vm);
  EXPECT_EQ(takeCalls(), "");
}

TEST(JniOnLoad, HandsTheLoadingRuntimesVmToTheEngine) {
  JavaVM_* vm = velmora::testing::sharedJvm();
  ASSERT_NE(vm, nullptr);
  // Forgets the VM first; otherwise the check below would pass even if JNI_OnLoad stored nothing.
  engine::jni::setJavaVM(nullptr);
  EXPECT_GE(JNI_OnLoad(vm, nullptr), JNI_VERSION_1_6);
  EXPECT_EQ(engine::jni::getJavaVM(), vm);
  EXPECT_EQ(engine::jni::callStaticString(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {"loaded"}),
            "loaded");
}

// The safety net of every test here: a JNI misuse that -Xcheck:jni reports only as printed text
// reaches the captured JVM output, where the fixture's tear-down looks for it.
TEST(JvmChecks, AMissedExceptionCheckIsReportedInTheCapturedOutput) {
  JavaVM_* vm = velmora::testing::sharedJvm();
  ASSERT_NE(vm, nullptr);
  // There is no fixture here to set the VM, and its tear-down would count the warning provoked
  // below as a failure.
  engine::jni::setJavaVM(vm);
  JNIEnv* env = nullptr;
  ASSERT_EQ(engine::jni::getEnv(&env), Status::kOk);
  // Remembers where the captured output ends now, so that only text printed from here on can
  // satisfy the final check.
  std::size_t mark = velmora::testing::jvmOutput().size();
  jclass cls = env->FindClass(kCalls);
  ASSERT_NE(cls, nullptr);
  jmethodID take = env->GetStaticMethodID(cls, "take", "()Ljava/lang/String;");
  ASSERT_NE(take, nullptr);
  jobject text = env->CallStaticObjectMethod(cls, take);
  jclass again = env->FindClass(kCalls);  // a JNI call without ExceptionCheck after a Java call
  // Settles the outstanding exception check before the clean-up calls. The references are then
  // deleted by hand, since this thread stays attached and would keep them.
  env->ExceptionCheck();
  env->DeleteLocalRef(again);
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(cls);
  EXPECT_THAT(velmora::testing::jvmOutput().substr(mark), HasSubstr("WARNING in native method"));
}

}  // namespace
