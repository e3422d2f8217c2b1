// The state dump's "nodes": paths (unnamed nodes by index), boxes in scene points after the
// ancestors' transforms, visibility through the ancestors, opacity, pictures, frames and texts.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/text_field.h"
#include "node_dump.h"

namespace {

// Builds small scenes, turns them into JSON and looks the entries up by path. entries() parses
// into the fixture's doc_ and returns pointers into that document, so a second call within one
// test would leave the first map dangling. The shared director is reset before and after a test,
// which keeps one test's running state out of the next.
class NodeDumpTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Director::instance().reset(); }
  void TearDown() override { engine::Director::instance().reset(); }

  // The dump's entries by path.
  std::map<std::string, const rapidjson::Value*> entries(const engine::Node* scene) {
    // Parse copies the strings it needs into the document, so the temporary JSON string may go at
    // the end of this statement.
    doc_.Parse(host::sceneNodesJson(scene).c_str());
    EXPECT_FALSE(doc_.HasParseError());
    std::map<std::string, const rapidjson::Value*> byPath;
    // Two entries with the same path would collapse into one, the later winning, so a check on the
    // map's size also checks that paths are distinct.
    for (const auto& e : doc_.GetArray()) byPath[e["path"].GetString()] = &e;
    return byPath;
  }

  // A member rather than a local of entries(), because the returned pointers need it alive.
  rapidjson::Document doc_;
};

TEST_F(NodeDumpTest, ListsTheSceneTree) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  auto* layer = engine::Layer::create();
  layer->setName("Layer_Main");
  layer->setPosition(100, 50);
  layer->setScale(2);
  scene->addChild(layer);

  auto* texture = engine::Texture::createFromPixels("atlas/page.png", 8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255));
  // The frame covers 4 x 2 of the 8 x 8 texture; the expected box follows the frame, not the
  // texture.
  engine::SpriteFrameCache::instance().addSpriteFrame(engine::SpriteFrame::create(texture, {0, 0, 4, 2}), "cat/01.png");
  auto* framed = engine::Sprite::createWithSpriteFrameName("cat/01.png");
  framed->setName("Sprite_Cat");
  framed->setPosition(10, 10);  // anchored at its centre: the 4 x 2 box is at 8..12, 9..11 in the layer
  layer->addChild(framed);
  // Left without a name on purpose of the path: as the layer's second child it is listed as "#1",
  // counting from zero.
  auto* file = engine::Sprite::createWithTexture(
      engine::Texture::createFromPixels("images/bg.png", 2, 2, std::vector<std::uint8_t>(16, 255)));
  file->setOpacity(128);
  layer->addChild(file);

  auto* hidden = engine::Node::create();
  hidden->setName("Panel_Hidden");
  // Only the panel is switched off. The label's own flag is untouched, so its false below has to
  // come from the parent.
  hidden->setVisible(false);
  scene->addChild(hidden);
  auto* label = engine::Label::createWithTTF("1,234", "no-such-font.ttf", 20);
  label->setName("Text_Coin");
  hidden->addChild(label);

  const auto byPath = entries(scene.get());
  // Layer, two sprites, panel and label; the scene itself gets no entry.
  ASSERT_EQ(byPath.size(), 5u);
  const rapidjson::Value& cat = *byPath.at("Layer_Main/Sprite_Cat");
  EXPECT_STREQ(cat["type"].GetString(), "engine::Sprite");
  // The layer maps x to 100 + 2x and y to 50 + 2y: the corner (8, 9) lands on (116, 68), and 4 x 2
  // doubles to 8 x 4.
  EXPECT_DOUBLE_EQ(cat["x"].GetDouble(), 116);
  EXPECT_DOUBLE_EQ(cat["y"].GetDouble(), 68);
  EXPECT_DOUBLE_EQ(cat["width"].GetDouble(), 8);
  EXPECT_DOUBLE_EQ(cat["height"].GetDouble(), 4);
  EXPECT_STREQ(cat["frame"].GetString(), "cat/01.png");
  EXPECT_FALSE(cat.HasMember("picture"));
  EXPECT_TRUE(cat["visible"].GetBool());

  const rapidjson::Value& bg = *byPath.at("Layer_Main/#1");
  EXPECT_STREQ(bg["picture"].GetString(), "images/bg.png");
  EXPECT_EQ(bg["opacity"].GetInt(), 128);

  EXPECT_FALSE((*byPath.at("Panel_Hidden"))["visible"].GetBool());
  const rapidjson::Value& coin = *byPath.at("Panel_Hidden/Text_Coin");
  EXPECT_FALSE(coin["visible"].GetBool()) << "hidden through its parent";
  EXPECT_STREQ(coin["text"].GetString(), "1,234");
  EXPECT_STREQ(coin["type"].GetString(), "engine::Label");

  EXPECT_STREQ(host::sceneNodesJson(nullptr).c_str(), "[]");
}

TEST_F(NodeDumpTest, ATextFieldShowsItsTextButASecureOneNever) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  auto* code = engine::TextField::create({300, 60}, "no-such-font.ttf", 24);
  code->setName("TextField_Code");
  code->insertText("AB12");
  code->setComposition("かな", 2);
  scene->addChild(code);
  auto* password = engine::TextField::create({300, 60}, "no-such-font.ttf", 24);
  password->setName("TextField_Password");
  password->setSecure(true);
  password->insertText("hunter2");
  password->setComposition("xyz", 3);
  scene->addChild(password);

  auto e = entries(scene.get());
  ASSERT_TRUE(e.count("TextField_Code"));
  EXPECT_STREQ((*e["TextField_Code"])["text"].GetString(), "AB12");
  EXPECT_STREQ((*e["TextField_Code"])["composition"].GetString(), "かな");
  // Counts committed text only: four for "AB12", without the two characters still being composed.
  EXPECT_EQ((*e["TextField_Code"])["length"].GetInt(), 4);
  EXPECT_FALSE((*e["TextField_Code"])["secure"].GetBool());
  ASSERT_TRUE(e.count("TextField_Password"));
  EXPECT_FALSE(e["TextField_Password"]->HasMember("text"));
  EXPECT_FALSE(e["TextField_Password"]->HasMember("composition"));
  EXPECT_EQ((*e["TextField_Password"])["length"].GetInt(), 7);
  EXPECT_TRUE((*e["TextField_Password"])["secure"].GetBool());
  // The field's inner label is listed as a child, with one bullet for each of the seven committed
  // characters.
  EXPECT_STREQ((*e["TextField_Password/Label_Text"])["text"].GetString(), "●●●●●●●");
  const std::string json = host::sceneNodesJson(scene.get());
  // Searches the whole dump, so the secret would also be caught in another field or in a child
  // node's entry.
  EXPECT_EQ(json.find("hunter"), std::string::npos) << json;
  EXPECT_EQ(json.find("xyz"), std::string::npos) << json;
}

}  // namespace
