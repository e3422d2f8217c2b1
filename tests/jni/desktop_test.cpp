// The desktop Java side, loaded into a real embedded JVM and driven through the native bridge:
// the files it writes, its notifications, its analytics log, and the overlays and reward entry
// points through the host's native bindings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "app/Loading.h"
#include "app/RewardEntryPoints.h"
#include "engine/director.h"
#include "engine/jni.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "engine/text_input.h"
#include "platform/AdfurikunSupport.h"
#include "platform/FacebookSupport.h"
#include "platform/LocalNotification.h"
#include "platform/PartyTrackSupport.h"
#include "platform/PlatformSupport.h"
#include "platform/TwitterSupport.h"
#include "support/jvm_support.h"

namespace {

namespace fs = std::filesystem;
using namespace brask::plugin;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the desktop Java side by what it leaves behind: files in a temporary folder, printed
// text, and requests sent back to the native host. A bridge call enters the JVM directly, while
// requests for overlays and typed input wait in the director's task queue until
// runMainThreadTasks() runs it, which is why tests look both before and after that call. Java
// learns its folders and modes from system properties that DesktopTest sets before each test.
// Java's own state and its native bindings outlast a test, so fixtures and tests reset what they
// depend on.
std::string readFile(const fs::path& path) {
  // Binary mode keeps "\r\n" and picture bytes as they are on disk. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  // A folder that was never created counts as empty, so tests can ask for "nothing saved" without
  // caring whether Java made the folder.
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting lets tests pick files by index.
  std::sort(files.begin(), files.end());
  return files;
}

void setProperty(const char* key, const std::string& value) {
  // The result, which is the previous value, is not used. Properties belong to the whole JVM and
  // stay set until something changes them again.
  engine::jni::callStaticString("java/lang/System", "setProperty",
                                "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", {key, value});
}

// Records the overlay requests; a reward video waits until the test ends it.
class RecordingOverlays : public engine::Overlays {
 public:
  void showMessageBox(const std::string& title, const std::string& text) override {
    events.push_back("message " + title);
  }
  void showProgress(bool visible) override { events.push_back(visible ? "progress on" : "progress off"); }
  void showInterstitial() override { events.push_back("interstitial"); }
  void showToast(const std::string& text) override { events.push_back("toast " + text); }
  // Keeps the callback instead of calling it, so a test can look at the state while the video is
  // still playing and then choose how it ends.
  void showRewardVideo(std::function<void(bool)> done) override {
    events.push_back("reward video");
    pendingVideo = std::move(done);
  }
  std::vector<std::string> events;
  std::function<void(bool)> pendingVideo;
};

int g_feavers = 0;
int g_cancels = 0;

class DesktopTest : public velmora::testing::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    std::random_device seed;
    // The random suffix gives each test its own folder, so counts, tokens and logs kept in files
    // start from nothing.
    out_ = fs::temp_directory_path() / ("velmora-desktop-test-" + std::to_string(seed()));
    writable_ = out_ / "writable";
    // Creates the parent out_ as well.
    fs::create_directories(writable_);
    setProperty("velmora.outputDir", out_.string());
    setProperty("velmora.writableDir", writable_.string());
    setProperty("velmora.desktopSession", "off");
    // Set anew for each test, because one test switches it to "none" and the property would
    // otherwise stay that way.
    setProperty("velmora.rewardVideo", "ready");
    overlays_ = std::make_shared<RecordingOverlays>();
    engine::setOverlays(overlays_);
    // Runs whatever an earlier test left queued, before the counters are cleared and the handlers
    // installed, so that it cannot surface in the middle of this test.
    engine::Director::instance().getTaskQueue().runPending();
    g_feavers = g_cancels = 0;
    velmora::app::setRewardHandlers([] { ++g_feavers; }, [] { ++g_cancels; });
  }
  void TearDown() override {
    velmora::app::setRewardHandlers(nullptr, nullptr);
    engine::setOverlays(nullptr);
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // fail the test.
    fs::remove_all(out_, ignored);
    JvmTest::TearDown();
  }
  // Called by the tests that need it rather than in set-up, because one test depends on the
  // overlay natives being absent. A failed assertion here leaves only this helper, not the calling
  // test.
  void bindHost() {
    ASSERT_EQ(engine::jni::bindOverlayNatives(velmora::build::kJavaActivityClass), engine::jni::Status::kOk);
    ASSERT_TRUE(velmora::app::bindRewardEntryPoints());
  }
  // Stands in for one tick of the game's main loop.
  static void runMainThreadTasks() { engine::Director::instance().getTaskQueue().runPending(); }

  std::vector<int> pendingNotificationIds() {
    std::string ids = engine::jni::callStaticString(velmora::build::kJavaActivityClass, "pendingNotificationIds",
                                                    "()Ljava/lang/String;")
                          .value_or("<failed>");
    std::vector<int> out;
    std::stringstream in(ids);
    for (int id; in >> id;) out.push_back(id);
    // Reading numbers stops either at the end of the text or at something that is no number. "1 2"
    // and "" both reach the end, while "<failed>" stops at its first character and is reported
    // here.
    EXPECT_TRUE(in.eof()) << ids;
    return out;
  }
  std::string pendingText(int id) {
    return engine::jni::callStaticString(velmora::build::kJavaActivityClass, "pendingNotificationText",
                                         "(I)Ljava/lang/String;", {id})
        .value_or("<failed>");
  }

  fs::path out_;
  fs::path writable_;
  std::shared_ptr<RecordingOverlays> overlays_;
};

TEST_F(DesktopTest, AppVerIsTheBuildsVersion) { EXPECT_EQ(PlatformSupport::appVer(), velmora::build::kVersion); }

TEST_F(DesktopTest, OpenMailerWritesADraftWithTheInquiryNumberCountPlusOne) {
  // The bridge adds one to the count, so the 0 given here appears as inquiry 1 in both the subject
  // and the body.
  PlatformSupport::openMailer(velmora::build::kSupportMail, 0, "12345", "1.0.0", "端末: テスト😀");
  auto drafts = filesIn(out_ / "mail");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].extension(), ".eml");
  std::string mail = readFile(drafts[0]);
  EXPECT_THAT(mail, HasSubstr("To: " + std::string(velmora::build::kSupportMail) + "\r\n"));
  EXPECT_THAT(mail, HasSubstr("Subject: Velmora support #1\r\n"));
  EXPECT_THAT(mail, HasSubstr("Content-Type: text/plain; charset=UTF-8\r\n"));
  // The empty line separates the headers from the body. The emoji at the end also checks that text
  // outside the basic plane is written as UTF-8.
  EXPECT_THAT(mail, HasSubstr("\r\n\r\nUser ID: 12345\r\nVersion: 1.0.0\r\nInquiry: 1\r\n\r\n端末: テスト😀\r\n"));
}

TEST_F(DesktopTest, MailHeadersStayOnTheirLine) {
  PlatformSupport::openMailer("a@b\r\nBcc: someone@else", 2, "u", "v", "x");
  auto drafts = filesIn(out_ / "mail");
  ASSERT_EQ(drafts.size(), 1u);
  // Looks for "Bcc:" at the start of a line only. The characters may remain inside the "To" line,
  // where they do not form a header.
  EXPECT_THAT(readFile(drafts[0]), Not(HasSubstr("\r\nBcc:")));
}

TEST_F(DesktopTest, EachMailIsItsOwnDraft) {
  PlatformSupport::openMailer("a@b", 0, "u", "v", "x");
  PlatformSupport::openMailer("a@b", 1, "u", "v", "x");
  // Both mails go to the same address one straight after the other, so the file names must differ
  // by something else.
  EXPECT_EQ(filesIn(out_ / "mail").size(), 2u);
}

TEST_F(DesktopTest, NotificationsAreScheduledReplacedAndCancelled) {
  LocalNotification::show("すべての種が育ったよ♪", 3600, 1);
  LocalNotification::show("other", 3600, 2);
  EXPECT_EQ(pendingNotificationIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(pendingText(1), "すべての種が育ったよ♪");
  // Scheduling under an id that is already pending replaces its text instead of adding a second
  // notification.
  LocalNotification::show("replaced", 3600, 1);
  EXPECT_EQ(pendingText(1), "replaced");
  LocalNotification::cancel(1);
  EXPECT_EQ(pendingNotificationIds(), (std::vector<int>{2}));
  LocalNotification::cancel(1);  // cancelling what is not pending changes nothing
  LocalNotification::cancel(2);
  // Ends with nothing pending, which matters beyond this test: the list is kept in Java, and the
  // next test compares it exactly.
  EXPECT_EQ(pendingNotificationIds(), (std::vector<int>{}));
}

TEST_F(DesktopTest, DueNotificationsAreShownInTheOrderTheyAreDue) {
  // Scheduled in the order 3, 1, 2 but due in the order 2, 1, 3, so the output shows which order
  // is followed.
  LocalNotification::show("later", 3000, 3);
  LocalNotification::show("すべての種が育ったよ♪", 100, 1);
  LocalNotification::show("soon", 50, 2);
  ::testing::internal::CaptureStdout();
  // With 200 as the limit, the notifications at 50 and 100 are due and the one at 3000 is not, so
  // two are shown and id 3 stays pending.
  auto shown = engine::jni::callStaticInt(velmora::build::kJavaActivityClass, "deliverDueNotifications", "(I)I", {200});
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(pendingNotificationIds(), (std::vector<int>{3}));
  std::size_t soon = printed.find("[notification 2] soon\n");
  std::size_t grown = printed.find("[notification 1] すべての種が育ったよ♪\n");
  ASSERT_NE(soon, std::string::npos) << printed;
  ASSERT_NE(grown, std::string::npos) << printed;
  EXPECT_LT(soon, grown);
  EXPECT_EQ(printed.find("later"), std::string::npos);
  // A cancelled notification is never shown.
  LocalNotification::cancel(3);
  // 5000 lies beyond the 3000 of the cancelled notification, so it would be shown now if it were
  // still pending.
  EXPECT_EQ(engine::jni::callStaticInt(velmora::build::kJavaActivityClass, "deliverDueNotifications", "(I)I", {5000}),
            0);
}

TEST_F(DesktopTest, SharesAreWrittenWithTheirText) {
  const std::string text = "わたしのおうちにねこ達が遊びに来ています\n【Velmora】";
  TwitterSupport::openTweetDialog(text.c_str(), "ignored.png");
  FacebookSupport::openFacebookDialog(text.c_str(), "ignored.png");
  // Sorted by name, so the facebook file comes before the tweet file although the tweet was made
  // first.
  auto shares = filesIn(out_ / "shares");
  ASSERT_EQ(shares.size(), 2u);
  // rfind with position 0 can only match at the very start, so this asks whether the name begins
  // with the prefix.
  EXPECT_EQ(shares[0].filename().string().rfind("facebook-", 0), 0u);
  EXPECT_EQ(shares[1].filename().string().rfind("tweet-", 0), 0u);
  EXPECT_EQ(readFile(shares[0]), text);
  EXPECT_EQ(readFile(shares[1]), text);
}

// The save is told in a short toast through the host's overlay, as a phone's gallery save is.
TEST_F(DesktopTest, ScreenShotSavesACopyOfTheCaptureAndSaysSo) {
  bindHost();
  // The length is 8 bytes of PNG signature plus 14 of filler. The signature holds both "\r\n" and
  // a lone "\n", so a copy made as text could change it.
  const std::string png("\x89PNG\r\n\x1a\n-picture-bytes", 22);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Java is asked to copy it.
  std::ofstream(writable_ / "screenshot.png", std::ios::binary) << png;
  PlatformSupport::screenShot();
  auto saved = filesIn(out_ / "screenshots");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(readFile(saved[0]), png);
  EXPECT_TRUE(overlays_->events.empty()) << "shown at the next tick, on the main thread";
  runMainThreadTasks();
  EXPECT_THAT(overlays_->events, ElementsAre("toast 画像を保存しました"));
}

TEST_F(DesktopTest, ScreenShotWithoutACaptureSavesNothingAndSaysSo) {
  bindHost();
  PlatformSupport::screenShot();
  EXPECT_TRUE(filesIn(out_ / "screenshots").empty());
  runMainThreadTasks();
  // Failure is told through the same toast path as success, so the player gets an answer either
  // way.
  EXPECT_THAT(overlays_->events, ElementsAre("toast 画像を保存できませんでした"));
}

TEST_F(DesktopTest, TokenRegisterKeepsOneDeviceToken) {
  PlatformSupport::tokenRegister();
  std::string token = readFile(out_ / "push" / "device-token.txt");
  EXPECT_EQ(token.size(), 37u);  // a UUID and a line break
  PlatformSupport::tokenRegister();
  // The second registration has to find the stored token; a newly made UUID would differ.
  EXPECT_EQ(readFile(out_ / "push" / "device-token.txt"), token);
}

TEST_F(DesktopTest, AnalyticsAppendsOneJsonLinePerCallWithoutTheKey) {
  // Starts first because the line for the event below must say "started". Each bridge call makes a
  // new Java object, so that state has to outlive the object that set it.
  PartyTrackSupport::start();
  PartyTrackSupport::sendEventWithID(50574);
  std::string log = readFile(out_ / "analytics.jsonl");
  std::vector<std::string> lines;
  std::stringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("\"event\":\"start\",\"appId\":" + std::string(velmora::build::kAnalyticsAppId)));
  // The log states whether the key has the right form, which tells a maintainer enough without the
  // key itself.
  EXPECT_THAT(lines[0], HasSubstr("\"keyWellFormed\":true"));
  EXPECT_THAT(lines[1], HasSubstr("\"event\":\"custom\",\"eventId\":50574"));
  EXPECT_THAT(lines[1], HasSubstr("\"started\":true"));
  // Searches the whole log, not just the start line, for the key.
  EXPECT_THAT(log, Not(HasSubstr(velmora::build::kAnalyticsAppKey)));
}

TEST_F(DesktopTest, LoadingShowsAndHidesTheHostsProgressOnTheMainThread) {
  bindHost();
  Loading::show();
  EXPECT_TRUE(overlays_->events.empty()) << "runs at the next tick, not inside the Java call";
  runMainThreadTasks();
  // Sent only after the first request has run, so the two events also confirm the order in which
  // the host hears them.
  Loading::dismiss();
  runMainThreadTasks();
  EXPECT_THAT(overlays_->events, ElementsAre("progress on", "progress off"));
}

TEST_F(DesktopTest, InterstitialGoesToTheHostsOverlay) {
  bindHost();
  AdfurikunSupport::showIntersAdView();
  // No frequency is stored and the folder is new, so this is the first request of all and must be
  // shown.
  runMainThreadTasks();
  EXPECT_THAT(overlays_->events, ElementsAre("interstitial"));
}

// As an ad network, the Java side shows one interstitial in the stored frequency's requests: the
// first, then every N-th after it. The frequency is the one the game keeps in its preferences file.
struct FrequencyCase {
  const char* name;
  std::optional<int> stored;  // the game's "defaultFrequency"; nullopt: none stored
  std::string shown;          // one letter a request: x shown, . not
};

void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class DesktopInterstitialTest : public DesktopTest, public ::testing::WithParamInterface<FrequencyCase> {
 protected:
  void TearDown() override {
    // Closes the preferences while their file still exists; the base tear-down then removes the
    // folder that holds it.
    engine::Preferences::instance().close();
    DesktopTest::TearDown();
  }
  // Stores the frequency as the title screen does, through the engine's preferences file.
  void storeFrequency(int n) {
    auto& prefs = engine::Preferences::instance();
    prefs.open((writable_ / "preferences.xml").string());
    // A second key with a different number, so that Java has to pick the frequency by its name and
    // not take the first integer in the file.
    prefs.setIntegerForKey("movieRewardPer", 25);
    prefs.setIntegerForKey("defaultFrequency", n);
    // Java reads the file rather than the engine's memory, so the value counts only once it has
    // been written out.
    ASSERT_TRUE(prefs.flush());
  }
  // Makes `count` requests; one letter a request, x when it showed the interstitial.
  std::string request(std::size_t count) {
    std::string pattern;
    for (std::size_t i = 0; i < count; ++i) {
      overlays_->events.clear();
      AdfurikunSupport::showIntersAdView();
      // Each request gets its own tick; otherwise its interstitial would be counted against a
      // later request.
      runMainThreadTasks();
      pattern += overlays_->events.empty() ? '.' : 'x';
      EXPECT_LE(overlays_->events.size(), 1u);
    }
    return pattern;
  }
};

TEST_P(DesktopInterstitialTest, OneRequestInTheStoredFrequencyShowsAnAd) {
  bindHost();
  // With nothing stored, no preferences file is written at all, which is the state of a newly
  // installed game.
  if (GetParam().stored) storeFrequency(*GetParam().stored);
  // The expected pattern also sets the number of requests, one for each letter.
  EXPECT_EQ(request(GetParam().shown.size()), GetParam().shown);
}

// Counting requests from 0, one is shown when its number is a multiple of the frequency. With 3,
// requests 0 and 3 of six show, giving "x..x..". Zero is a case of its own that shows none, while
// a missing value shows every one.
const FrequencyCase kFrequencyCases[] = {
    {"ThreeShowsTwoInSix", 3, "x..x.."},           {"OneShowsEvery", 1, "xxxx"},
    {"FiveShowsTheFirstAndTheSixth", 5, "x....x"}, {"ZeroShowsNone", 0, "...."},
    {"NoneStoredShowsEvery", std::nullopt, "xxx"},
};

INSTANTIATE_TEST_SUITE_P(Frequencies, DesktopInterstitialTest, ::testing::ValuesIn(kFrequencyCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A new setting from the server applies from the next request on, counted from the first request
// of all; the count is kept in the output folder, so a restart of the game does not start with an
// ad again.
TEST_F(DesktopInterstitialTest, TheCountGoesOnWhenTheFrequencyChanges) {
  bindHost();
  storeFrequency(2);
  // Requests 0 to 2 at a frequency of 2: numbers 0 and 2 show.
  EXPECT_EQ(request(3), "x.x");
  storeFrequency(4);
  // The count goes on with requests 3 to 7 at a frequency of 4, so only number 4 shows. Had the
  // count restarted, the first letter would be an x.
  EXPECT_EQ(request(5), ".x...") << "requests 0, 4, 8, ... show";
  EXPECT_EQ(readFile(out_ / "ads" / "interstitial-requests.txt"), "8\n");
}

struct RewardCase {
  const char* name;
  // How the video ends, as passed to the callback; true must lead to feaver and false to
  // feavercancel.
  bool completed;
  int feavers;
  int cancels;
};

void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }

class DesktopRewardTest : public DesktopTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(DesktopRewardTest, TheVideosEndReachesTheMatchingEntryPoint) {
  bindHost();
  ASSERT_TRUE(AdfurikunSupport::isPrepared());
  AdfurikunSupport::showMovieReward();
  runMainThreadTasks();
  ASSERT_THAT(overlays_->events, ElementsAre("reward video"));
  ASSERT_TRUE(overlays_->pendingVideo);
  EXPECT_FALSE(AdfurikunSupport::isPrepared()) << "no second video while one plays";
  // A request during playback must be dropped silently. It adds no event, and the counters checked
  // below would also reveal it if it were answered with a cancel.
  AdfurikunSupport::showMovieReward();
  runMainThreadTasks();
  EXPECT_EQ(overlays_->events.size(), 1u);

  // Takes the callback out before calling it, so it does not depend on what happens to
  // pendingVideo while it runs.
  auto done = std::move(overlays_->pendingVideo);
  // From here the answer goes into Java and back to the reward handlers without waiting for a
  // tick, so the counters are read straight away.
  done(GetParam().completed);
  EXPECT_EQ(g_feavers, GetParam().feavers);
  EXPECT_EQ(g_cancels, GetParam().cancels);
  // The end of the video makes Java ready again, which the following tests rely on as well, since
  // that state is Java's.
  EXPECT_TRUE(AdfurikunSupport::isPrepared());
}

const RewardCase kRewardCases[] = {
    {"Watched", true, 1, 0},
    {"Closed", false, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, DesktopRewardTest, ::testing::ValuesIn(kRewardCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(DesktopTest, NoRewardVideoWhenTheHostSaysNone) {
  // Takes effect without a restart, so Java has to look the property up when it is asked.
  setProperty("velmora.rewardVideo", "none");
  EXPECT_FALSE(AdfurikunSupport::isPrepared());
}

TEST_F(DesktopTest, RewardVideoWithoutAHostOverlayEndsAsClosed) {
  // Only the reward entry points are bound: the video cannot play, and the game hears feavercancel.
  ASSERT_EQ(engine::jni::unregisterNatives(velmora::build::kJavaActivityClass), engine::jni::Status::kOk);
  // Unregistering removed every native of the class, the reward entry points included, so these
  // are bound again on their own.
  ASSERT_TRUE(velmora::app::bindRewardEntryPoints());
  AdfurikunSupport::showMovieReward();
  runMainThreadTasks();
  EXPECT_TRUE(overlays_->events.empty());
  EXPECT_EQ(g_feavers, 0);
  EXPECT_EQ(g_cancels, 1);
  // The video that never played must not leave Java believing that one is still running.
  EXPECT_TRUE(AdfurikunSupport::isPrepared());
}

// The desktop activity's keyboard and clipboard, as the tests and the host's tools drive them.
class TypedClient : public engine::TextInputClient {
 public:
  void insertText(const std::string& utf8) override { events.push_back("insert " + utf8); }
  void setComposition(const std::string& utf8, int cursor) override {
    // The cursor is part of the recorded text, so a wrong position fails a comparison as wrong
    // text does.
    events.push_back("compose " + utf8 + " " + std::to_string(cursor));
  }
  void deleteBackward() override { events.push_back("delete"); }
  void submit() override { events.push_back("submit"); }
  void focusLost() override { events.push_back("focus lost"); }
  std::vector<std::string> events;
};

class DesktopKeyboardTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // Java remembers the keyboard state between tests, so each one begins by hiding it.
    ASSERT_EQ(engine::jni::callStatic(velmora::build::kJavaActivityClass, "hideKeyboard", "()V"),
              engine::jni::Status::kOk);
    // This also links the engine's text input to the Java keyboard: after it, focus() and blur()
    // alone change what keyboardShown() reports.
    ASSERT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass),
              engine::jni::Status::kOk);
  }
  void TearDown() override {
    // The order matters. Without a backend, the blur that follows no longer calls into Java, and
    // the queue is then run while client_ still exists to receive its events.
    engine::TextInput::instance().setBackend(nullptr);
    engine::TextInput::instance().blur(engine::TextInput::instance().focused());
    runMainThreadTasks();
    DesktopTest::TearDown();
  }
  static bool keyboardShown() {
    // value() throws if the call itself failed, so a broken call cannot be mistaken for a hidden
    // keyboard.
    return engine::jni::callStaticBoolean(velmora::build::kJavaActivityClass, "keyboardShown", "()Z").value();
  }
  TypedClient client_;
};

TEST_F(DesktopKeyboardTest, KeepsWhetherAFieldWantsTheKeyboard) {
  EXPECT_FALSE(keyboardShown());
  engine::TextInput::instance().focus(&client_, {"", 9, false, engine::KeyboardKind::Ascii, {}});
  // No tick is needed in this direction: focus reaches Java at once, and only what comes back from
  // the keyboard is queued.
  EXPECT_TRUE(keyboardShown());
  engine::TextInput::instance().blur(&client_);
  EXPECT_FALSE(keyboardShown());
}

TEST_F(DesktopKeyboardTest, TypingForTestsReachesTheFocusedField) {
  engine::TextInput::instance().focus(&client_, {});
  ASSERT_EQ(engine::jni::callStatic(velmora::build::kJavaActivityClass, "typeForTest",
                                    "(Ljava/lang/String;)V", {"ABCD-1234 猫"}),
            engine::jni::Status::kOk);
  EXPECT_TRUE(client_.events.empty()) << "heard at the next tick";
  runMainThreadTasks();
  // The whole text arrives as one insertion, with the Japanese character intact, and not letter by
  // letter.
  EXPECT_THAT(client_.events, ElementsAre("insert ABCD-1234 猫"));
}

TEST_F(DesktopKeyboardTest, ClosingTheKeyboardEndsTheEditing) {
  engine::TextInput::instance().focus(&client_, {});
  ASSERT_EQ(engine::jni::callStatic(velmora::build::kJavaActivityClass, "closeKeyboardForTest", "()V"),
            engine::jni::Status::kOk);
  // Java drops its flag at once, while the field hears of it only at the next tick.
  EXPECT_FALSE(keyboardShown());
  runMainThreadTasks();
  EXPECT_THAT(client_.events, ElementsAre("focus lost"));
  // The engine gave up the focus by itself; the test never called blur().
  EXPECT_EQ(engine::TextInput::instance().focused(), nullptr);
}

TEST_F(DesktopKeyboardTest, TheClipboardKeepsItsTextInMemoryOnly) {
  const std::string code = "QZ7K-W3XP-MN4R";
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(engine::TextInput::instance().setClipboardText(code));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Confirms first that the text really arrived, since the searches below would also pass if it
  // had been lost.
  EXPECT_EQ(engine::jni::callStaticString(velmora::build::kJavaActivityClass, "clipboardText",
                                          "()Ljava/lang/String;"),
            code);
  EXPECT_THAT(printed, Not(HasSubstr(code)));
  // Walks the writable folder too, as it lies inside out_, so a copy in any file Java wrote there
  // would be found.
  for (const auto& entry : fs::recursive_directory_iterator(out_)) {
    if (entry.is_regular_file()) {
      EXPECT_THAT(readFile(entry.path()), Not(HasSubstr(code))) << entry.path();
    }
  }
}

}  // namespace
