/*
 * Drives a TextField inside a running engine and checks what it stores, displays and reports. The
 * fixture puts one field in a scene and gives the TextInput singleton a recording backend. A tap
 * goes from the harness to the field, which takes the focus and makes TextInput show the keyboard;
 * typed text comes back through input() to whichever client is focused. Several tests skip that
 * path and edit the field directly, which works without focus. The singleton outlives each test,
 * so SetUp installs the backend and TearDown removes it. The closing tests build fields from
 * layout JSON instead.
 */
#include "engine/text_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "support/content_folder.h"
#include "support/harness.h"

namespace {

using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;
using engine::TextField;
using engine::TextInput;

// Path of the font inside the content folder. The layout JSON further down spells it out again, so
// the two must change together.
constexpr const char* kFont = "fonts/KurokaneStd-EB.ttf";

// Keeps what the field asked of the platform.
class RecordingBackend : public engine::TextInputBackend {
 public:
  // Requests are kept in order, so the size of the list counts how often the keyboard was shown
  // and back() is the latest request.
  void show(const engine::TextInputRequest& request) override { shown.push_back(request); }
  void hide() override { ++hides; }
  // The result is passed on to the caller of TextInput::setClipboardText; without a backend that
  // call returns false.
  bool setClipboardText(const std::string& utf8) override {
    clipboard = utf8;
    return true;
  }
  std::vector<engine::TextInputRequest> shown;
  int hides = 0;
  std::string clipboard;
};

class TextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The font has to be in the content folder before addField creates a field that uses it.
    content_.copyIn(VELMORA_TEST_FONT, kFont);
    content_.writePicture("btn.png", 100, 50);
    TextInput::instance().setBackend(backend_);
    scene_ = engine::Scene::create();
    engine_.runScene(scene_);
    field_ = addField("Field_Code", {320, 500});  // covers x 120..520, y 460..540
    // Counts the changes reported to the listener; tests compare it with the number of edits they
    // made.
    field_->setOnChanged([this](TextField*) { ++changes_; });
  }
  void TearDown() override { TextInput::instance().setBackend(nullptr); }

  // The position is the field's centre: at (320, 500) a 400 by 80 field reaches 200 to each side
  // and 40 up and down.
  TextField* addField(const std::string& name, engine::Vec2 at) {
    TextField* f = TextField::create({400, 80}, kFont, 30);
    f->setName(name);
    f->setPosition(at);
    scene_->addChild(f);
    return f;
  }
  void tapField() { engine_.touch(engine::Vec2(320, 500)); }
  TextInput& input() { return TextInput::instance(); }

  ContentFolder content_;  // outlives the engine, whose scene still lays text out as it leaves
  EngineHarness engine_;
  // Shared with TextInput, so a test can still read what was recorded after the backend has been
  // swapped out.
  std::shared_ptr<RecordingBackend> backend_ = std::make_shared<RecordingBackend>();
  engine::Scene* scene_ = nullptr;
  TextField* field_ = nullptr;
  int changes_ = 0;
};

TEST_F(TextFieldTest, TypedTextIsAppendedAndReported) {
  // All of this is set before the tap, because taking the focus sends the settings and the current
  // text to the backend in a single request.
  field_->setMaxLength(10);
  field_->setSecure(true);
  field_->setKeyboardKind(engine::KeyboardKind::Ascii);
  field_->setString("AB");
  tapField();
  ASSERT_TRUE(field_->isEditing());
  ASSERT_EQ(input().focused(), field_);
  ASSERT_EQ(backend_->shown.size(), 1u);
  const engine::TextInputRequest& r = backend_->shown[0];
  EXPECT_EQ(r.text, "AB");
  EXPECT_EQ(r.maxLength, 10);
  EXPECT_TRUE(r.secure);
  EXPECT_EQ(r.kind, engine::KeyboardKind::Ascii);
  // The area is in scene coordinates: the centre (320, 500) less half of 400 by 80 gives the
  // corner (120, 460).
  EXPECT_EQ(r.area, engine::Rect(120, 460, 400, 80));

  // A change is counted per insertion, not per character: "c" and "de" add three characters but
  // make two changes.
  input().insertText("c");
  input().insertText("de");
  EXPECT_EQ(field_->getString(), "ABcde");
  EXPECT_EQ(field_->getLength(), 5);
  EXPECT_EQ(changes_, 2);  // setString is not the player's change
}

TEST_F(TextFieldTest, CompositionShowsAfterTheTextUntilCommitted) {
  tapField();
  input().insertText("a");
  input().setComposition("かな", 2);
  // A composition is kept apart from the text, in its own string and its own label, and is not
  // reported as a change until it is committed.
  EXPECT_EQ(field_->getString(), "a");
  EXPECT_EQ(field_->getComposition(), "かな");
  EXPECT_EQ(field_->getLabel()->getString(), "a");
  EXPECT_EQ(field_->getCompositionLabel()->getString(), "かな");
  // The composition sits right after the text.
  const engine::Label* text = field_->getLabel();
  EXPECT_FLOAT_EQ(field_->getCompositionLabel()->getPosition().x, text->getPosition().x + text->getContentSize().width);
  EXPECT_EQ(changes_, 1);

  // Committing replaces the composition: "仮名" is appended to "a", "かな" disappears from both the
  // string and its label, and the whole step is one change.
  input().insertText("仮名");
  EXPECT_EQ(field_->getString(), "a仮名");
  EXPECT_EQ(field_->getComposition(), "");
  EXPECT_EQ(field_->getCompositionLabel()->getString(), "");
  EXPECT_EQ(changes_, 2);

  input().setComposition("x", 1);
  input().setComposition("", 0);  // the input method gave up its composition
  EXPECT_EQ(field_->getComposition(), "");
  EXPECT_EQ(field_->getString(), "a仮名");
}

TEST_F(TextFieldTest, EraseTakesTheLastCharacterNotTheLastByte) {
  // The four characters take 1, 2, 3 and 4 bytes in UTF-8, so counting or erasing by bytes would
  // give 10 instead of 4 and leave broken sequences behind.
  field_->setString("aé漢😀");
  EXPECT_EQ(field_->getLength(), 4);
  const char* expected[] = {"aé漢", "aé", "a", "", ""};
  for (const char* e : expected) {
    field_->deleteBackward();
    EXPECT_EQ(field_->getString(), e);
  }
  EXPECT_EQ(changes_, 4);  // erasing an empty field changes nothing
}

TEST_F(TextFieldTest, MaximumLengthCountsCharacters) {
  field_->setMaxLength(3);
  // Input over the limit is cut, not refused: three of the four characters fit, although they
  // already take nine bytes.
  field_->insertText("漢字かな");
  EXPECT_EQ(field_->getString(), "漢字か");
  field_->insertText("z");
  EXPECT_EQ(field_->getString(), "漢字か");
  field_->deleteBackward();
  // The erase made room for one character, so "x" goes in and "y" is dropped.
  field_->insertText("xy");
  EXPECT_EQ(field_->getString(), "漢字x");
  field_->setString("ABCDE");
  EXPECT_EQ(field_->getString(), "ABC");
  // Zero means no limit, so all five letters stay.
  field_->setMaxLength(0);
  field_->setString("ABCDE");
  EXPECT_EQ(field_->getString(), "ABCDE");
  field_->setMaxLength(2);  // a shorter limit shortens the text
  EXPECT_EQ(field_->getString(), "AB");
}

TEST_F(TextFieldTest, FilterAndUppercaseDecideEachCharacter) {
  // The filter sees one whole code point at a time. It accepts capitals and digits only, so a
  // lower-case letter passes only if it was turned into a capital first: "ab-C1ä" becomes "AB-C1ä"
  // and then "ABC1", but just "C1" without the uppercase rule.
  const auto alphanumeric = [](char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); };
  struct Case {
    const char* label;
    bool uppercase;
    bool filter;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"no rules", false, false, "ab-C1ä", "ab-C1ä"},
      {"uppercase only", true, false, "ab-C1ä", "AB-C1ä"},  // only a to z change case
      {"filter only", false, true, "ab-C1ä", "C1"},
      {"uppercase before the filter", true, true, "ab-C1ä", "ABC1"},
      {"a refused character leaves the rest", true, true, "x y!z", "XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // insertText appends, so the text of the previous case has to go first.
    field_->setString("");
    field_->setUppercase(c.uppercase);
    // A null filter removes the one set by an earlier case. The lambda is wrapped in std::function
    // because a lambda and nullptr have no common type for the conditional.
    field_->setCharacterFilter(c.filter ? std::function<bool(char32_t)>(alphanumeric) : nullptr);
    field_->insertText(c.typed);
    EXPECT_EQ(field_->getString(), c.kept);
    field_->setString(c.typed);  // setString keeps the same rules
    EXPECT_EQ(field_->getString(), c.kept);
  }
}

TEST_F(TextFieldTest, TextThatIsNotValidUtf8OrControlIsDropped) {
  struct Case {
    const char* label;
    std::string typed;
    std::string kept;
  };
  // Only the bad bytes go, and reading resumes at the next byte that can start a character. In
  // "a\xC3(b" the lead byte lacks its continuation, so it is dropped while "(" stays. ED A0 80
  // would decode to U+D800, a surrogate, and F4 90 80 80 to U+110000, one past the last code
  // point.
  const Case cases[] = {
      {"lone lead byte", "a\xC3(b", "a(b"},
      {"cut-off sequence", "ok\xE2\x82", "ok"},
      {"stray continuation", "\x80x\xBF", "x"},
      {"overlong slash", "\xC0\xAF/", "/"},
      {"surrogate", "\xED\xA0\x80z", "z"},
      {"above U+10FFFF", "\xF4\x90\x80\x80q", "q"},
      {"line break and tab", "a\nb\tc\x7F", "abc"},
      {"valid four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    field_->setString("");
    field_->insertText(c.typed);
    EXPECT_EQ(field_->getString(), c.kept);
    // A composition is cleaned by the same rules as inserted text. It is emptied again below so
    // that the next case starts without one.
    field_->setComposition(c.typed, 0);
    EXPECT_EQ(field_->getComposition(), c.kept);
    field_->setComposition("", 0);
  }
}

TEST_F(TextFieldTest, SecureFieldShowsBulletsAndNeverTheText) {
  field_->setSecure(true);
  // Masking affects the labels alone: getString still returns the real text, and each label shows
  // one bullet per character.
  field_->insertText("pa55");
  EXPECT_EQ(field_->getString(), "pa55");
  EXPECT_EQ(field_->getLabel()->getString(), "●●●●");
  field_->setComposition("wd", 2);
  EXPECT_EQ(field_->getCompositionLabel()->getString(), "●●");
  // Switching the mask off updates both labels at once, without any new input.
  field_->setSecure(false);
  EXPECT_EQ(field_->getLabel()->getString(), "pa55");
  EXPECT_EQ(field_->getCompositionLabel()->getString(), "wd");
}

TEST_F(TextFieldTest, PlaceholderShowsOnlyWhileNothingIsTyped) {
  const engine::Color4B ink{10, 20, 30, 255}, hint{200, 190, 180, 255};
  field_->setTextColor(ink);
  field_->setPlaceholderColor(hint);
  // The placeholder and the text share one label, so its string, colour and x position all switch
  // together when typing starts or the field becomes empty.
  field_->setPlaceholder("10 characters");
  EXPECT_EQ(field_->getLabel()->getString(), "10 characters");
  EXPECT_EQ(field_->getLabel()->getTextColor(), hint);
  EXPECT_EQ(field_->getString(), "");
  // It starts after the caret's place (12 points in, 2 wide), so the caret does not cross it.
  EXPECT_GE(field_->getLabel()->getPosition().x, 12 + 2 + 2);

  // A composition already counts as something typed: the placeholder goes although getString is
  // still empty.
  field_->setComposition("か", 1);
  EXPECT_EQ(field_->getLabel()->getString(), "");
  field_->setComposition("", 0);
  field_->insertText("A");
  EXPECT_EQ(field_->getLabel()->getString(), "A");
  EXPECT_EQ(field_->getLabel()->getTextColor(), ink);
  EXPECT_FLOAT_EQ(field_->getLabel()->getPosition().x, 12);
  field_->deleteBackward();
  EXPECT_EQ(field_->getLabel()->getString(), "10 characters");
  field_->setSecure(true);  // the placeholder of a password field is shown as it is
  EXPECT_EQ(field_->getLabel()->getString(), "10 characters");
}

TEST_F(TextFieldTest, FocusMovesBetweenTwoFields) {
  TextField* other = addField("Field_Password", {320, 300});  // y 260..340
  int otherLost = 0;
  // A bare client that only counts how often it loses the focus. The pointer has no initial value
  // and focusLost writes through it, so it must be set before the client is focused.
  struct Watch : engine::TextInputClient {
    int* lost;
    void insertText(const std::string&) override {}
    void setComposition(const std::string&, int) override {}
    void deleteBackward() override {}
    void submit() override {}
    void focusLost() override { ++*lost; }
  };
  tapField();
  input().insertText("one");
  // One touch does both halves of the move: it ends editing in the first field and starts it in
  // the second, with a second show and no hide between them.
  engine_.touch(engine::Vec2(320, 300));
  EXPECT_FALSE(field_->isEditing());
  EXPECT_TRUE(other->isEditing());
  EXPECT_EQ(input().focused(), other);
  input().insertText("two");
  EXPECT_EQ(field_->getString(), "one");
  EXPECT_EQ(other->getString(), "two");
  EXPECT_EQ(backend_->shown.size(), 2u);
  EXPECT_EQ(backend_->hides, 0);  // the keyboard stays up for the next field

  // A client of another kind taking the focus is heard by the field too.
  Watch watch;
  watch.lost = &otherLost;
  input().focus(&watch, {});
  EXPECT_FALSE(other->isEditing());
  // The client lives on the stack, so it gives up the focus before the test returns and TextInput
  // is not left pointing at it. Blurring also tells the client and hides the keyboard.
  input().blur(&watch);
  EXPECT_EQ(otherLost, 1);
  EXPECT_EQ(input().focused(), nullptr);
  EXPECT_EQ(backend_->hides, 1);
}

// A client that takes the focus back from inside its focusLost leaves one focused client, which
// the keyboard was shown for last.
TEST_F(TextFieldTest, FocusTakenBackInsideFocusLostStaysConsistent) {
  // Takes the focus back only on its first loss. The tap brings lost to 1 and triggers the refocus
  // from inside the hand-over; the blur at the end brings it to 2 and is accepted, so the test can
  // finish with nobody focused.
  struct Stubborn : engine::TextInputClient {
    int lost = 0;
    void insertText(const std::string&) override {}
    void setComposition(const std::string&, int) override {}
    void deleteBackward() override {}
    void submit() override {}
    void focusLost() override {
      if (++lost == 1) TextInput::instance().focus(this, {"mine", 0, false, {}, {}});
    }
  };
  Stubborn stubborn;
  input().focus(&stubborn, {});
  tapField();
  EXPECT_EQ(input().focused(), &stubborn);
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(field_->getString(), "");
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was shown.
  ASSERT_FALSE(backend_->shown.empty());
  EXPECT_EQ(backend_->shown.back().text, "mine");
  input().blur(&stubborn);
  EXPECT_EQ(input().focused(), nullptr);
}

TEST_F(TextFieldTest, TapStartsEditingAtTheEndOfTheTouch) {
  engine_.press({320, 500});
  EXPECT_FALSE(field_->isEditing());
  // The finger may wander between press and release as long as it lifts inside the field; (330,
  // 510) is still within it.
  engine_.release({330, 510});
  EXPECT_TRUE(field_->isEditing());
  // Editing is ended by hand so that the next check starts from an idle field.
  field_->stopEditing();

  engine_.press({320, 500});
  engine_.release({320, 700});  // slid off the field
  EXPECT_FALSE(field_->isEditing());

  field_->setVisible(false);
  tapField();
  EXPECT_FALSE(field_->isEditing());
}

TEST_F(TextFieldTest, TouchOutsideEndsEditingAndStillReachesWhatIsThere) {
  int clicks = 0, below = 0;
  auto* button = engine::Button::create("btn.png");
  button->setPosition(320, 200);
  button->addClickEventListener([&](engine::Button*) { ++clicks; });
  scene_->addChild(button);
  // Stands for whatever lies behind the field: it hears only the touches that nobody before it has
  // swallowed, and counts them.
  auto* under = engine::TouchListener::create();
  under->onTouchBegan = [&](engine::Touch*) {
    ++below;
    return true;
  };
  engine::Director::instance().getTouchDispatcher().addListenerWithFixedPriority(under, 1);

  tapField();
  EXPECT_EQ(below, 0);  // the field swallows the touches it takes
  ASSERT_TRUE(field_->isEditing());
  // This touch has two effects: the field ends its editing without swallowing it, and the button
  // underneath still gets its click.
  engine_.touch(engine::Vec2(320, 200));
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(input().focused(), nullptr);
  EXPECT_EQ(backend_->hides, 1);
  EXPECT_EQ(clicks, 1);

  tapField();
  engine_.touch(engine::Vec2(600, 900));
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(below, 1);
  engine_.touch(engine::Vec2(600, 900));  // not editing: the field lets outside touches be
  EXPECT_EQ(below, 2);
}

TEST_F(TextFieldTest, ReturnSubmitsAndEndsEditing) {
  int submits = 0;
  // Editing is over before the callback runs, so a handler may move the focus or remove the
  // keyboard's user without meeting a field that still edits.
  field_->setOnSubmit([&](TextField* f) {
    EXPECT_FALSE(f->isEditing());
    ++submits;
  });
  tapField();
  input().setComposition("か", 1);
  input().submit();
  EXPECT_EQ(submits, 1);
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(field_->getComposition(), "");  // an uncommitted composition goes with the editing
  EXPECT_EQ(backend_->hides, 1);
  input().submit();  // nobody has the focus now
  EXPECT_EQ(submits, 1);
}

TEST_F(TextFieldTest, LeavingTheSceneOrAClosedKeyboardEndsEditing) {
  tapField();
  input().keyboardClosed();
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(input().focused(), nullptr);
  EXPECT_EQ(backend_->hides, 0);  // the platform closed it already

  tapField();
  // Leaving the scene gives up the focus. From here on the test goes through input() alone and no
  // longer uses field_, which the scene has let go.
  field_->removeFromParent();
  EXPECT_EQ(input().focused(), nullptr);
  EXPECT_EQ(backend_->hides, 1);
  input().insertText("lost");  // dropped, not sent to the removed field
}

TEST_F(TextFieldTest, CaretBlinksOnTheGameClockAndTheCompositionIsUnderlined) {
  engine::NullRenderer renderer;
  // The counter is reset before drawing, so each call gives the rectangles of one frame: one for a
  // visible caret and one for a composition's underline.
  const auto rectsDrawn = [&] {
    renderer.rects = 0;
    engine::renderScene(scene_, renderer);
    return renderer.rects;
  };
  EXPECT_FALSE(field_->isCaretShown());
  EXPECT_EQ(rectsDrawn(), 0);
  tapField();
  EXPECT_TRUE(field_->isCaretShown());
  EXPECT_EQ(rectsDrawn(), 1);
  // The caret is on for half a second and off for the next: shown at 0, hidden at 0.5, shown again
  // at 1.0.
  engine_.advance(0.5);
  EXPECT_FALSE(field_->isCaretShown());
  EXPECT_EQ(rectsDrawn(), 0);
  engine_.advance(0.5);
  EXPECT_TRUE(field_->isCaretShown());
  input().setComposition("かな", 2);
  EXPECT_EQ(rectsDrawn(), 2);  // the underline and the caret
  // Moves 0.6 seconds on, into the hidden half of the blink, so a caret seen after the insertion
  // comes from the typing and not from the clock.
  engine_.advance(0.6);
  input().insertText("A");  // typing shows the caret at once
  EXPECT_TRUE(field_->isCaretShown());
  field_->stopEditing();
  EXPECT_FALSE(field_->isCaretShown());
}

TEST_F(TextFieldTest, ALongTextShowsItsEnd) {
  field_->setString("ABCD");
  EXPECT_FLOAT_EQ(field_->getLabel()->getPosition().x, 12);
  field_->setString("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const engine::Label* label = field_->getLabel();
  // Makes sure the 52 letters really are wider than the field; with a narrower font the checks
  // below would prove nothing.
  ASSERT_GT(label->getContentSize().width, 400);
  EXPECT_LT(label->getPosition().x, 12);
  // The label slides left until its end is at least 12 points short of the right edge, so at 388
  // or less.
  EXPECT_LE(label->getPosition().x + label->getContentSize().width, 400 - 12);
  engine::Rect clip;
  ASSERT_TRUE(field_->getClipRect(clip));
  // The clip is in the field's own coordinates: 10 points off each side of 400 leaves 380, at full
  // height.
  EXPECT_EQ(clip, engine::Rect(10, 0, 380, 80));
}

TEST_F(TextFieldTest, DefaultBackendHasNoClipboard) {
  EXPECT_TRUE(input().setClipboardText("ABC"));
  EXPECT_EQ(backend_->clipboard, "ABC");
  input().setBackend(nullptr);
  EXPECT_FALSE(input().setClipboardText("ABC"));
  tapField();  // focusing works without a keyboard
  EXPECT_TRUE(field_->isEditing());
}

// --- the layout reader's "textfield" ----------------------------------------------------------------

TEST_F(TextFieldTest, LayoutBuildsATextField) {
  content_.write("csb2/transfer.csb", R"({"version": 1, "root": {"type": "node", "size": {"width": 640, "height": 960},
    "children": [{"type": "textfield", "name": "TextField_Code", "position": {"x": "50%", "y": 400},
      "anchor": {"x": 0.5, "y": 0.5}, "size": {"width": 480, "height": 72}, "font": "fonts/KurokaneStd-EB.ttf",
      "fontSize": 28, "textColor": "#102030", "placeholder": "Code", "placeholderColor": "#A0A0A080",
      "maxLength": 10, "secure": true, "uppercase": true, "keyboard": "ascii"}]}})");
  engine::Node* root = engine::LayoutReader::createNode("csb2/transfer.csb");
  ASSERT_NE(root, nullptr);
  auto* f = dynamic_cast<TextField*>(root->getChildByName("TextField_Code"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getContentSize(), engine::Size(480, 72));
  EXPECT_EQ(f->getPosition(), engine::Vec2(320, 400));
  EXPECT_EQ(f->getPlaceholder(), "Code");
  // Eight digits are read as red, green, blue and alpha: A0 is 160 and 80 is 128. This is checked
  // before typing, while the label still shows the placeholder; the six-digit text colour gets
  // alpha 255.
  EXPECT_EQ(f->getLabel()->getTextColor(), (engine::Color4B{160, 160, 160, 128}));
  EXPECT_EQ(f->getMaxLength(), 10);
  EXPECT_TRUE(f->isSecure());
  // Twelve letters go in, are made capitals and are cut to the limit of ten.
  f->insertText("abcdefghijkl");
  EXPECT_EQ(f->getString(), "ABCDEFGHIJ");
  EXPECT_EQ(f->getLabel()->getTextColor(), (engine::Color4B{16, 32, 48, 255}));
  scene_->addChild(root);
  // The new field covers y 364 to 436, clear of the fixture's own field, which starts at 460, so
  // the single request comes from the new one.
  engine_.touch(engine::Vec2(320, 400));
  ASSERT_EQ(backend_->shown.size(), 1u);
  EXPECT_EQ(backend_->shown[0].kind, engine::KeyboardKind::Ascii);
}

TEST_F(TextFieldTest, LayoutRefusesABadTextField) {
  struct Case {
    const char* label;
    const char* node;
  };
  const Case cases[] = {
      {"no size", R"({"type": "textfield", "name": "F", "font": "fonts/KurokaneStd-EB.ttf"})"},
      {"no height", R"({"type": "textfield", "name": "F", "size": {"width": 100}})"},
      {"unknown keyboard", R"({"type": "textfield", "name": "F", "size": {"width": 100, "height": 50}, "keyboard": "emoji"})"},
      {"negative maxLength", R"({"type": "textfield", "name": "F", "size": {"width": 100, "height": 50}, "maxLength": -1})"},
      {"missing font", R"({"type": "textfield", "name": "F", "size": {"width": 100, "height": 50}, "font": "fonts/none.ttf"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    content_.write("csb2/bad.csb", std::string(R"({"version": 1, "root": {"type": "node", "children": [)") + c.node + "]}}");
    // One bad child makes the whole layout fail: the caller gets null, not a root without the
    // field.
    EXPECT_EQ(engine::LayoutReader::createNode("csb2/bad.csb"), nullptr);
  }
}

}  // namespace
