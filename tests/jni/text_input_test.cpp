// The phone's keyboard and clipboard through the Java bridge, against recording Java classes in a
// real embedded JVM: the keyboard natives called from Java (on the caller's thread and on a Java
// thread of their own) reach the focused client at the next tick, and the Java backend calls the
// activity's showKeyboard / hideKeyboard / setClipboardText with what the focused field asks for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "engine/director.h"
#include "engine/jni.h"
#include "engine/text_input.h"
#include "support/jvm_support.h"

namespace {

using engine::KeyboardKind;
using engine::TextInput;
using engine::TextInputRequest;
using engine::jni::Status;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the text input bridge in both directions. Incoming reports start in the SoftKeyboard
// class, pass through the bound natives into the main thread's task queue, and reach the focused
// client once runMainThreadTasks runs. Outgoing requests start at focus, blur or setClipboardText
// and are read back as Java saw them, through takeCalls, or as the bridge recorded them, through
// the call observer. TextInput is one shared instance, so the fixture takes its backend and focus
// away after each test.
constexpr const char* kCalls = "org/velmora/test/Calls";
constexpr const char* kSoftKeyboard = "org/velmora/game/SoftKeyboard";
constexpr const char* kMissingClass = "org/velmora/test/Missing";

// Reading also empties the Java log, which is why SetUp calls it just to discard old entries. A
// failed read gives a text no test expects, so it cannot pass for an empty log.
std::string takeCalls() {
  return engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
}

// Stands in for a tick: runs what the natives queued, without a scene or a frame.
void runMainThreadTasks() { engine::Director::instance().getTaskQueue().runPending(); }

// Writes down every report it hears, one line each.
class RecordingClient : public engine::TextInputClient {
 public:
  void insertText(const std::string& utf8) override { events.push_back("insert " + utf8); }
  void setComposition(const std::string& utf8, int cursor) override {
    // An empty composition leaves two spaces in a row, as in "compose  0".
    events.push_back("compose " + utf8 + " " + std::to_string(cursor));
  }
  void deleteBackward() override { events.push_back("delete"); }
  void submit() override { events.push_back("submit"); }
  void focusLost() override { events.push_back("focus lost"); }
  std::vector<std::string> events;
};

// A backend of the host's own, to see that the Java one does not replace it when told not to.
class RecordingBackend : public engine::TextInputBackend {
 public:
  void show(const TextInputRequest& request) override { shown.push_back(request.text); }
  void hide() override { ++hidden; }
  bool setClipboardText(const std::string&) override { return true; }
  std::vector<std::string> shown;
  int hidden = 0;
};

// Gives each test a running JVM, an empty Java log and a client to focus, and records every bridge
// call made between SetUp and TearDown. Binding is left to the tests, since some need it to fail
// or to keep another backend.
class TextInputBridgeTest : public velmora::testing::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    runMainThreadTasks();
    takeCalls();
    // Java keeps this answer between tests, and the clipboard test leaves it at false, so it is
    // set back here.
    engine::jni::callStatic(kCalls, "setClipboardAccepts", "(Z)V", {true});
    observer_ =
        engine::jni::addCallObserver([this](const engine::jni::CallRecord& r) { records_.push_back(r); });
  }
  void TearDown() override {
    engine::jni::removeCallObserver(observer_);
    // With the backend gone first, the blur below sends no hideKeyboard to Java.
    TextInput::instance().setBackend(nullptr);
    // The client is a member of the fixture and dies with it, so the shared TextInput must let go
    // of it here.
    TextInput::instance().blur(TextInput::instance().focused());
    runMainThreadTasks();
    JvmTest::TearDown();
  }
  void bindActivity() {
    // With the second argument left out, a binding also installs the Java backend, which the
    // request tests rely on.
    ASSERT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass), Status::kOk);
  }
  // The records of the keyboard and clipboard calls, without the test's own calls into Calls.
  std::vector<engine::jni::CallRecord> backendRecords() const {
    std::vector<engine::jni::CallRecord> out;
    for (const auto& r : records_)
      if (r.classPath != kCalls) out.push_back(r);
    return out;
  }

  RecordingClient client_;
  std::vector<engine::jni::CallRecord> records_;

 private:
  int observer_ = -1;
};

// One keyboard report from Java and what the focused client hears.
struct ReportCase {
  const char* name;
  const char* what;
  const char* text;
  // Heard only in a composition; the other kinds of report pass 0 and the client never sees it.
  int cursor;
  const char* heard;
};

// The inserted text mixes a three-byte character, an emoji that is a surrogate pair in Java, and
// ASCII, so it covers the conversion on the way in.
const ReportCase kReports[] = {
    {"Insert", "insert", "猫\xF0\x9F\x90\x88!", 0, "insert 猫\xF0\x9F\x90\x88!"},
    {"Composition", "compose", "ねこ", 1, "compose ねこ 1"},
    {"CompositionEnded", "compose", "", 0, "compose  0"},
    {"DeleteBackward", "delete", "", 0, "delete"},
    {"Submit", "submit", "", 0, "submit"},
    {"KeyboardClosed", "closed", "", 0, "focus lost"},
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class KeyboardReportTest : public TextInputBridgeTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(KeyboardReportTest, ReachesTheFocusedClientAtTheNextTick) {
  bindActivity();
  const ReportCase& c = GetParam();
  for (const char* method : {"report", "reportOnOwnThread"}) {
    SCOPED_TRACE(method);
    client_.events.clear();
    // Focus is set anew in each round because the "closed" row takes it away in the first. In the
    // other rows the client is still focused, and focusing it again must add no event.
    TextInput::instance().focus(&client_, {});
    ASSERT_EQ(engine::jni::callStatic(kSoftKeyboard, method, "(Ljava/lang/String;Ljava/lang/String;I)V",
                                      {c.what, c.text, c.cursor}),
              Status::kOk);
    EXPECT_THAT(client_.events, IsEmpty()) << "heard on the main thread, not inside the Java call";
    runMainThreadTasks();
    EXPECT_THAT(client_.events, ElementsAre(c.heard));
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, KeyboardReportTest, ::testing::ValuesIn(kReports),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TextInputBridgeTest, KeyboardClosedTakesTheFocus) {
  bindActivity();
  TextInput::instance().focus(&client_, {});
  engine::jni::callStatic(kSoftKeyboard, "report", "(Ljava/lang/String;Ljava/lang/String;I)V",
                          {"closed", "", 0});
  runMainThreadTasks();
  EXPECT_EQ(TextInput::instance().focused(), nullptr);
  // What the keyboard reports afterwards has no client to go to.
  engine::jni::callStatic(kSoftKeyboard, "report", "(Ljava/lang/String;Ljava/lang/String;I)V",
                          {"insert", "x", 0});
  // The late report is given its turn in the queue, so the check below shows it was dropped and is
  // not merely still waiting.
  runMainThreadTasks();
  EXPECT_THAT(client_.events, ElementsAre("focus lost"));
}

TEST_F(TextInputBridgeTest, LoneSurrogatesArriveAsReplacementCharacters) {
  bindActivity();
  TextInput::instance().focus(&client_, {});
  ASSERT_EQ(engine::jni::callStatic(kSoftKeyboard, "insertLoneSurrogates", "()V"), Status::kOk);
  runMainThreadTasks();
  // Each lone surrogate becomes one U+FFFD. The literal is split so that "b" is not read as part
  // of the hex escape.
  EXPECT_THAT(client_.events, ElementsAre("insert a\xEF\xBF\xBD"
                                          "b\xEF\xBF\xBD"));
}

// A focused field's request and the showKeyboard call Java receives for it.
struct RequestCase {
  const char* name;
  TextInputRequest request;
  const char* javaCall;
};

// The last number Java receives is the keyboard kind: 0 for Text, 1 for Ascii, 2 for Number. A
// limit of 0 is passed on as it is. The secure row loses only its text: "hunter2" arrives as "",
// while the limit 16 and the flag still go through.
const RequestCase kRequests[] = {
    {"Text", {"ねこ", 10, false, KeyboardKind::Text, {}}, "showKeyboard(\"ねこ\", 10, false, 0)"},
    {"AsciiCode",
     {"AB12-CD34", 12, false, KeyboardKind::Ascii, {}},
     "showKeyboard(\"AB12-CD34\", 12, false, 1)"},
    {"NumberWithoutLimit", {"", 0, false, KeyboardKind::Number, {}}, "showKeyboard(\"\", 0, false, 2)"},
    {"SecureSendsNoText", {"hunter2", 16, true, KeyboardKind::Ascii, {}}, "showKeyboard(\"\", 16, true, 1)"},
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class KeyboardRequestTest : public TextInputBridgeTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(KeyboardRequestTest, FocusCallsShowKeyboardWithTheRequest) {
  bindActivity();
  TextInput::instance().focus(&client_, GetParam().request);
  // No queued tasks need to run first: unlike the reports, requests call Java directly from focus.
  EXPECT_EQ(takeCalls(), GetParam().javaCall);
}

INSTANTIATE_TEST_SUITE_P(Requests, KeyboardRequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TextInputBridgeTest, APasswordReachesNoCallRecord) {
  bindActivity();
  RecordingClient code;
  TextInput::instance().focus(&code, {"ABCD-1234", 9, false, KeyboardKind::Ascii, {}});
  TextInput::instance().focus(&client_, {"hunter2", 16, true, KeyboardKind::Ascii, {}});
  TextInput::instance().blur(&client_);
  const auto records = backendRecords();
  // Two shows and one hide. Moving the focus from one field to the other makes no hide call of its
  // own.
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) {
    for (const auto& arg : record.args) {
      // Arguments hold values of several types, and only the strings could carry the password;
      // numbers and flags are passed over.
      if (const auto* text = std::get_if<std::string>(&arg.value())) {
        EXPECT_EQ(text->find("hunter2"), std::string::npos) << record.method;
      }
    }
  }
  // Shows that texts are recorded at all; without this the loop above would also pass if every
  // text were left out.
  EXPECT_EQ(std::get<std::string>(records[0].args[0].value()), "ABCD-1234")
      << "only a secure field's text is held back";
}

TEST_F(TextInputBridgeTest, EveryFocusedFieldShowsTheKeyboardAndBlurHidesIt) {
  bindActivity();
  RecordingClient first;
  TextInput::instance().focus(&first, {"code", 9, false, KeyboardKind::Ascii, {}});
  TextInput::instance().focus(&client_, {"", 16, true, KeyboardKind::Ascii, {}});
  EXPECT_THAT(first.events, ElementsAre("focus lost"));
  TextInput::instance().blur(&first);  // no longer focused: nothing happens
  TextInput::instance().blur(&client_);
  // The exact log proves that hideKeyboard came once, from the focused client's blur, and that the
  // blur of the first client sent nothing.
  EXPECT_EQ(takeCalls(),
            "showKeyboard(\"code\", 9, false, 1)\n"
            "showKeyboard(\"\", 16, true, 1)\n"
            "hideKeyboard()");
}

TEST_F(TextInputBridgeTest, ClipboardTextReachesJavaAndReturnsItsAnswer) {
  bindActivity();
  EXPECT_TRUE(TextInput::instance().setClipboardText("ABCD-1234 猫"));
  engine::jni::callStatic(kCalls, "setClipboardAccepts", "(Z)V", {false});
  EXPECT_FALSE(TextInput::instance().setClipboardText("refused"));
  // The refused text is in the log too, so false is Java's own answer and not a call that failed
  // to arrive.
  EXPECT_EQ(takeCalls(), "setClipboardText(\"ABCD-1234 猫\")\nsetClipboardText(\"refused\")");
}

TEST_F(TextInputBridgeTest, AHostWithItsOwnKeyboardKeepsItsBackendButGetsTheNatives) {
  auto host = std::make_shared<RecordingBackend>();
  TextInput::instance().setBackend(host);
  // Passing false binds the natives but leaves the current backend in place.
  ASSERT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass, false), Status::kOk);
  TextInput::instance().focus(&client_, {"typed", 0, false, KeyboardKind::Text, {}});
  TextInput::instance().blur(&client_);
  EXPECT_THAT(host->shown, ElementsAre("typed"));
  EXPECT_EQ(host->hidden, 1);
  EXPECT_EQ(takeCalls(), "");
  TextInput::instance().focus(&client_, {});
  engine::jni::callStatic(kSoftKeyboard, "report", "(Ljava/lang/String;Ljava/lang/String;I)V",
                          {"insert", "x", 0});
  runMainThreadTasks();
  // "focus lost" comes from the blur above. The insert after it shows that reports from Java
  // arrive whichever backend shows the keyboard.
  EXPECT_THAT(client_.events, ElementsAre("focus lost", "insert x"));
}

TEST_F(TextInputBridgeTest, WithoutTheClassTheKeyboardDoesNothingAndTheClipboardRefuses) {
  // Even a failed binding installs the Java backend, so the calls below are tried and each leaves
  // a record with its status.
  EXPECT_EQ(engine::jni::bindTextInputNatives(kMissingClass), Status::kClassNotFound);
  TextInput::instance().focus(&client_, {"text", 0, false, KeyboardKind::Text, {}});
  TextInput::instance().blur(&client_);
  EXPECT_FALSE(TextInput::instance().setClipboardText("code"));
  EXPECT_EQ(takeCalls(), "");
  const auto records = backendRecords();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) EXPECT_EQ(record.status, Status::kClassNotFound) << record.method;
}

TEST_F(TextInputBridgeTest, WithoutAJavaVmTheKeyboardDoesNothingAndTheClipboardRefuses) {
  // Kept so the VM can be put back; the log below and TearDown need it.
  JavaVM_* vm = engine::jni::getJavaVM();
  engine::jni::setJavaVM(nullptr);
  EXPECT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass), Status::kNoJavaVM);
  TextInput::instance().focus(&client_, {"text", 0, false, KeyboardKind::Text, {}});
  TextInput::instance().blur(&client_);
  EXPECT_FALSE(TextInput::instance().setClipboardText("code"));
  // Must come before takeCalls, which would otherwise find no VM and return "<take failed>".
  engine::jni::setJavaVM(vm);
  EXPECT_EQ(takeCalls(), "");
  // Calls are recorded even when there is no VM to make them on. The record of takeCalls itself is
  // filtered out here, which leaves the show, the hide and the clipboard call.
  const auto records = backendRecords();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) EXPECT_EQ(record.status, Status::kNoJavaVM) << record.method;
}

}  // namespace
