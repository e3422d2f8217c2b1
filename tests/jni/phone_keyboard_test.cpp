// Text fields on a running scene typed into through the Java side, as on a phone: a tap asks the
// activity for its soft keyboard, the keyboard reports on a Java thread of its own, and the
// fields change at the next tick. A password field's text never reaches Java or a call record.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "engine/jni.h"
#include "engine/scene.h"
#include "engine/text_field.h"
#include "engine/text_input.h"
#include "support/content_folder.h"
#include "support/harness.h"
#include "support/jvm_support.h"

namespace {

using engine::TextField;
using engine::TextInput;
using engine::jni::Status;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kFont = "fonts/field.ttf";
constexpr const char* kCalls = "org/velmora/test/Calls";
constexpr const char* kSoftKeyboard = "org/velmora/game/SoftKeyboard";

std::string takeCalls() {
  return engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
}

class PhoneKeyboardTest : public velmora::testing::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    content_.copyIn(VELMORA_TEST_FONT, kFont);
    takeCalls();
    observer_ = engine::jni::addCallObserver([this](const engine::jni::CallRecord& r) {
      for (const auto& arg : r.args)
        if (const auto* text = std::get_if<std::string>(&arg.value())) recordedTexts_ += *text + "\n";
    });
    ASSERT_EQ(engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass), Status::kOk);
    scene_ = engine::Scene::create();
    engine_.runScene(scene_);
    code_ = addField({320, 600});  // covers y 560..640
    code_->setMaxLength(12);
    code_->setKeyboardKind(engine::KeyboardKind::Ascii);
    password_ = addField({320, 400});  // covers y 360..440
    password_->setMaxLength(16);
    password_->setSecure(true);
    password_->setKeyboardKind(engine::KeyboardKind::Ascii);
  }
  void TearDown() override {
    engine::jni::removeCallObserver(observer_);
    TextInput::instance().setBackend(nullptr);
    TextInput::instance().blur(TextInput::instance().focused());
    JvmTest::TearDown();
  }
  TextField* addField(engine::Vec2 at) {
    TextField* field = TextField::create({400, 80}, kFont, 30);
    field->setPosition(at);
    scene_->addChild(field);
    return field;
  }
  // One report of the phone's keyboard, made on a Java thread of its own.
  static void keyboard(const char* what, const char* text = "", int cursor = 0) {
    ASSERT_EQ(engine::jni::callStatic(kSoftKeyboard, "reportOnOwnThread",
                                      "(Ljava/lang/String;Ljava/lang/String;I)V", {what, text, cursor}),
              Status::kOk);
  }

  velmora::testing::ContentFolder content_;  // outlives the engine, whose scene lays text out as it leaves
  velmora::testing::EngineHarness engine_;
  engine::Scene* scene_ = nullptr;
  TextField* code_ = nullptr;
  TextField* password_ = nullptr;
  std::string recordedTexts_;

 private:
  int observer_ = -1;
};

TEST_F(PhoneKeyboardTest, ThePlayerTypesACodeAndAPasswordOnTheSoftKeyboard) {
  engine_.touch(engine::Vec2(320, 600));
  ASSERT_TRUE(code_->isEditing());
  EXPECT_EQ(takeCalls(), "showKeyboard(\"\", 12, false, 1)");

  keyboard("insert", "AB12");
  keyboard("delete");
  keyboard("compose", "x", 1);
  engine_.tick();
  EXPECT_EQ(code_->getString(), "AB1");
  EXPECT_EQ(code_->getComposition(), "x");
  keyboard("insert", "9");
  engine_.tick();
  EXPECT_EQ(code_->getString(), "AB19");
  EXPECT_EQ(code_->getComposition(), "");

  password_->setString("s3cr");
  engine_.touch(engine::Vec2(320, 400));
  ASSERT_TRUE(password_->isEditing());
  EXPECT_FALSE(code_->isEditing());
  EXPECT_EQ(takeCalls(), "showKeyboard(\"\", 16, true, 1)");
  keyboard("insert", "et!");
  engine_.tick();
  EXPECT_EQ(password_->getString(), "s3cret!");

  bool submitted = false;
  password_->setOnSubmit([&submitted](TextField*) { submitted = true; });
  keyboard("submit");
  engine_.tick();
  EXPECT_TRUE(submitted);
  EXPECT_FALSE(password_->isEditing());
  EXPECT_EQ(takeCalls(), "hideKeyboard()");
  EXPECT_THAT(recordedTexts_, Not(HasSubstr("s3cr")));
}

TEST_F(PhoneKeyboardTest, ClosingTheSoftKeyboardEndsTheEditing) {
  engine_.touch(engine::Vec2(320, 600));
  ASSERT_TRUE(code_->isEditing());
  keyboard("compose", "x", 1);
  keyboard("closed");
  engine_.tick();
  EXPECT_FALSE(code_->isEditing());
  EXPECT_EQ(code_->getComposition(), "");
  EXPECT_EQ(TextInput::instance().focused(), nullptr);
  // What a late keyboard still reports has no field to go to.
  keyboard("insert", "late");
  engine_.tick();
  EXPECT_EQ(code_->getString(), "");
}

TEST_F(PhoneKeyboardTest, AFieldLeavingTheSceneHidesTheKeyboard) {
  engine_.touch(engine::Vec2(320, 600));
  takeCalls();
  code_->removeFromParent();
  EXPECT_EQ(takeCalls(), "hideKeyboard()");
  keyboard("insert", "gone");
  engine_.tick();  // the report finds no focused field
  EXPECT_EQ(TextInput::instance().focused(), nullptr);
}

}  // namespace
