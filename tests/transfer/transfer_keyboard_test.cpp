// The transfer panel on a phone: its fields typed into through the Java side's soft keyboard (the
// recording Java classes of the JNI tests in an embedded JVM, reporting on a Java thread of their
// own) and the issued code copied to the Java side's clipboard, against the real server on
// loopback. The password never reaches the Java side nor any record of a bridge call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <velmora/build_settings.h>

#include "engine/jni.h"
#include "engine/text_field.h"
#include "engine/text_input.h"
#include "support/jvm_support.h"
#include "transfer_fixture.h"

namespace velmora::title_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kCalls = "org/velmora/test/Calls";
constexpr const char* kSoftKeyboard = "org/velmora/game/SoftKeyboard";

class TransferOnAPhone : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    JavaVM_* vm = velmora::testing::sharedJvm();
    ASSERT_NE(vm, nullptr) << "the embedded JVM could not be created";
    engine::jni::setJavaVM(vm);
    outputMark = velmora::testing::jvmOutput().size();
    engine::jni::callStatic(kCalls, "setClipboardAccepts", "(Z)V", {true});
    takeCalls();
    // The game's calls only: the test's own calls into the recording classes type the password.
    observer = engine::jni::addCallObserver([this](const engine::jni::CallRecord& r) {
      if (r.classPath == kSoftKeyboard || r.classPath == kCalls) return;
      for (const auto& arg : r.args)
        if (const auto* text = std::get_if<std::string>(&arg.value())) recordedTexts += *text + "\n";
    });
    ASSERT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass),
              engine::jni::Status::kOk);
  }
  void TearDown() override {
    engine::jni::removeCallObserver(observer);
    engine::TextInput::instance().setBackend(nullptr);
    engine::TextInput::instance().blur(engine::TextInput::instance().focused());
    TransferTest::TearDown();
    const std::string printed = velmora::testing::jvmOutput().substr(outputMark);
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    engine::jni::setJavaVM(nullptr);
  }

  // What the activity was called with since the last take; kept whole in `javaCalls` too.
  std::string takeCalls() {
    const std::string calls =
        engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
    javaCalls += calls + "\n";
    return calls;
  }

  // One report of the soft keyboard, made on a Java thread of its own, heard at the next tick.
  void keyboard(const char* what, const char* text = "") {
    ASSERT_EQ(engine::jni::callStatic(kSoftKeyboard, "reportOnOwnThread",
                                      "(Ljava/lang/String;Ljava/lang/String;I)V", {what, text, 0}),
              engine::jni::Status::kOk);
    h.tick();
  }

  std::string recordedTexts;
  std::string javaCalls;
  std::size_t outputMark = 0;
  int observer = -1;
};

TEST_F(TransferOnAPhone, APasswordTypedOnTheSoftKeyboardIssuesACodeThatIsCopiedToTheClipboard) {
  startServer();
  playFirstStart();
  TransferLayer* panel = openPanel(TransferLayer::Page::Issue);
  takeCalls();

  h.touch(kIssuePassword);
  auto* password = h.find<engine::TextField>(kIssuePassword);
  ASSERT_TRUE(password->isEditing());
  EXPECT_EQ(takeCalls(),
            "showKeyboard(\"\", " + std::to_string(password->getMaxLength()) + ", true, 1)");
  keyboard("insert", "Neko");
  keyboard("insert", "2024");
  keyboard("delete");
  keyboard("insert", "5");
  EXPECT_EQ(password->getString(), "Neko2025");
  keyboard("submit");
  EXPECT_FALSE(password->isEditing());
  EXPECT_EQ(takeCalls(), "hideKeyboard()");
  // Tapped again to look it over: the keyboard comes back, still without the password's text.
  h.touch(kIssuePassword);
  ASSERT_TRUE(password->isEditing());
  keyboard("submit");
  EXPECT_EQ(takeCalls(), "showKeyboard(\"\", " + std::to_string(password->getMaxLength()) +
                             ", true, 1)\nhideKeyboard()");

  const std::size_t before = forwarding->requests().size();
  h.touch(kIssueButton);
  awaitAnswers(before + 1);
  EXPECT_THAT(forwarding->requests().back().body, HasSubstr("password=Neko2025"));
  const std::string code = panel->getIssuedCode();
  ASSERT_EQ(code.size(), 10u);
  takeCalls();

  const std::size_t boxesBefore = overlays->boxes.size();
  h.touch(kCopyButton);
  EXPECT_EQ(takeCalls(), "setClipboardText(\"" + code + "\")");
  // A toast, which takes no touch: a message box there covered the fields and took their tap.
  EXPECT_EQ(lastToast(), "コードをコピーしたよ。");
  EXPECT_EQ(overlays->boxes.size(), boxesBefore);
  engine::jni::callStatic(kCalls, "setClipboardAccepts", "(Z)V", {false});
  h.touch(kCopyButton);
  EXPECT_EQ(lastBox(), "コピーできなかったよ。\nコードを紙に書きうつしておいてね。");

  takeCalls();
  EXPECT_THAT(javaCalls, Not(HasSubstr("Neko")));
  EXPECT_THAT(recordedTexts, Not(HasSubstr("Neko")));
}

TEST_F(TransferOnAPhone, TheEnterPageAsksForAKeyboardPerField) {
  startServer();
  enterTitleAndWaitForLogo();
  openPanel(TransferLayer::Page::Enter);
  takeCalls();

  h.touch(kEnterCode);
  auto* code = h.find<engine::TextField>(kEnterCode);
  ASSERT_TRUE(code->isEditing());
  keyboard("insert", "abcde23456");
  EXPECT_EQ(code->getString(), "ABCDE23456") << "the field's rules apply to what the phone types";

  h.touch(kEnterPassword);
  auto* password = h.find<engine::TextField>(kEnterPassword);
  ASSERT_TRUE(password->isEditing());
  EXPECT_FALSE(code->isEditing());
  keyboard("insert", "Neko2024");
  EXPECT_EQ(password->getString(), "Neko2024");
  EXPECT_EQ(takeCalls(), "showKeyboard(\"\", 10, false, 1)\nshowKeyboard(\"\", " +
                             std::to_string(password->getMaxLength()) + ", true, 1)");

  // The player closes the keyboard with the back key: the editing ends, what was typed stays.
  keyboard("closed");
  EXPECT_FALSE(password->isEditing());
  EXPECT_EQ(password->getString(), "Neko2024");
}

}  // namespace
}  // namespace velmora::title_test
