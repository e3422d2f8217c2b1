// The house: visitors drawn from the collection book (content::kHouseVisitors of them) move about
// a furnished room under 2-D physics (they fall and bounce with gravity on, tilting the device
// turns gravity, a finger drags them, now and then one walks left or right), with the common
// header, a move button back to the field, the camera and the gravity switch, and tutorial step 12.
//
// The sources are split by concern, in the order a player meets them:
//   RoomLayer.cpp           building the screen, entering, the entry's end, leaving, touches
//   RoomLayerVisitors.cpp   drawing the visitors, their bodies, gravity on and off, the tilt
//   RoomLayerUpdate.cpp     the per-frame update: walks, walking pictures, removal, coins, saves
//   RoomLayerButtons.cpp    move, camera and gravity buttons, the closing wipe, the reports of the
//                           camera panel and the guide
//   RoomLayerFurniture.cpp  the five pieces in use and their bodies; furniture editing with the
//                           panel of FurnitureLayer.cpp
//
// The header's menu (settings, notification switch, back to the title) is widgets/HeaderMenu.
//
// Main thread only. The layer lives in a RoomScene, whose physics world carries every body; the
// visitors are the layer's children and their records are owned by `visitors`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/accelerometer.h"
#include "engine/geometry.h"
#include "engine/scene.h"
#include "engine/touch.h"
#include "field/NaviLayer.h"
#include "house/CameraLayer.h"
#include "house/FurnitureLayer.h"
#include "house/FurnitureLayerDelegate.h"
#include "widgets/HeaderMenu.h"

namespace engine {
class Button;
class PhysicsWorld;
class Sprite;
}  // namespace engine

class RoomLayer : public engine::Layer,
                  public FurnitureLayerDelegate,
                  public CameraLayerDelegate,
                  public NaviLayerDelegate {
 public:
  // One visitor: its picture (which carries its body), its unit kind and its walk.
  struct NekoData {
    engine::Sprite* sprite = nullptr;  // a child of the layer while the record lives
    std::int32_t unitKind = 0;
    std::int32_t walkState = 0;  // 0 idle, 1 walking left, 2 walking right
    std::int32_t walkFrame = 0;  // the walking picture last shown, 1 … 4 (0 before the first)
  };

  static RoomLayer* create();
  RoomLayer();
  ~RoomLayer() override;
  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  void update(float dt) override;

  // Panel reports, in their slot order.
  void furnitureLayerSelect(int type, int id) override;
  void furnitureLayerClose() override;
  void cameraLayerClose() override;
  void naviLayerClose() override;

  // The tilt handler: gravity ±50 per axis past half a g, else 0.
  void onAcceleration(const engine::Acceleration& reading);
  // "Sprite_Menu_Win"/"Button_Push" shows the "on" or "off" switch picture.
  void loadPushButtonTexture() { headerMenu.loadPushButtonTexture(); }

  // The scene the move button leads to; a new GameScene unless a test puts another maker here.
  void setFieldSceneMaker(std::function<engine::Scene*()> maker) { fieldSceneMaker = std::move(maker); }
  // The panel a long press opens; FurnitureLayer::create unless a test puts another maker here.
  void setFurniturePanelMaker(std::function<FurnitureLayer*()> maker) {
    furniturePanelMaker = std::move(maker);
  }

  // --- read access for tests and the benchmark ---------------------------------------------
  const std::map<std::int32_t, NekoData*>& getVisitors() const { return visitors; }
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Node* getHeaderNode() const { return headerNode.get(); }
  engine::Sprite* getWipeSprite() const { return wipeSprite.get(); }
  bool getButtonsEnabled() const { return buttonsEnabled; }
  bool isMenuOpen() const { return headerMenu.isMenuOpen(); }
  bool getLocalPush() const { return headerMenu.getLocalPush(); }
  bool isDragging() const { return dragging; }
  std::int32_t getDraggedTag() const { return draggedTag; }
  bool isLongPressArmed() const { return longPressArmed; }
  bool isEditMode() const { return editMode; }
  std::int32_t getEditType() const { return editType; }
  // The furniture panel while editing is open, else null.
  FurnitureLayer* getFurniturePanel() const { return furniturePanel.get(); }
  float getSaveTimer() const { return saveTimer; }
  // Tests time a furniture piece's long press from here.
  float getLongPressDelay() const { return longPressDelay; }

  static constexpr int kMoveButtonTag = 224;
  // Names for scripts and tests, which find nodes by name.
  static constexpr const char* kMoveButtonName = "Button_Field";
  // The empty button over the bottom band while a piece is edited.
  static constexpr int kEditBandTag = 573;
  static constexpr float kEditBandHeight = 200;
  static constexpr int kGravityButtonTag = 555;
  // The camera button has no tag of its own in the game; this name finds it.
  static constexpr const char* kCameraButtonName = "Button_Camera";
  static constexpr const char* kEdgeNodeName = "Node_Edge";
  // A visitor: its picture's scale and its body's radius, and how far the picture (300 points
  // square, the toes' shadow along its bottom) reaches below the body.
  static constexpr float kVisitorScale = 0.5f;
  static constexpr float kVisitorRadius = 50;
  static constexpr float kVisitorReachBelowBody = 300 * kVisitorScale / 2 - kVisitorRadius;
  // The camera and field buttons stand centred 80 points up, 110 high.
  static constexpr float kBottomButtonY = 80;
  static constexpr float kBottomButtonSize = 110;
  // The floor's edge: a visitor resting on it shows its whole picture, toes and shadow, above the
  // bottom buttons. The other edges lie 10 points inside the screen.
  static constexpr float kFloorTop = kBottomButtonY + kBottomButtonSize / 2 + kVisitorReachBelowBody;
  // The room and its furniture, then the visitors, then everything else (the header, the buttons,
  // the panels and the wipes): a visitor resting high, on a chest, passes behind the header.
  static constexpr int kRoomZ = -2;
  static constexpr int kVisitorZ = -1;
  static constexpr float kEdgeInset = 10;
  // World gravity at creation and per tilted axis, points per second squared.
  static constexpr float kGravity = 50;

 private:
  // Building, entering and touches (RoomLayer.cpp).
  void buildScreen();
  void runOpeningWipe();
  void registerTouchListener();
  bool onTouchBegan(engine::Touch* touch);
  void onTouchMoved(engine::Touch* touch);
  void onTouchEnded(engine::Touch* touch);
  void addScreenEdges();
  // Visitors (RoomLayerVisitors.cpp).
  void drawVisitors();
  void addVisitor(std::int32_t tag, std::int32_t unitKind);
  void applyGravityFlag(NekoData& visitor) const;
  void applyGravityFlagToAll();
  void removeVisitor(std::int32_t tag);
  engine::PhysicsWorld* world() const;
  // Per-frame update (RoomLayerUpdate.cpp).
  void decideWalks();
  void decideWalk(NekoData& visitor);
  void startWalk(NekoData& visitor, bool left, engine::Vec2 from);
  void stepWalkingPictures();
  void saveNowAndThen();
  // Buttons (RoomLayerButtons.cpp).
  void addButtons();
  void onMoveButton();
  void onCameraButton();
  void onGravityButton();
  void runClosingWipe();
  bool leaveForTheField();
  void onCaptured(bool succeeded);
  void showTutorialGuide();
  // Furniture (RoomLayerFurniture.cpp).
  void showFurniture();
  engine::Sprite* furniturePiece(int type) const;
  void armLongPress(engine::Touch* touch);
  void openFurnitureEditing(int type);
  void highlightPiece(engine::Sprite* piece, const std::string& picture);
  std::int32_t pieceId(int type) const;
  void keepFurnitureInPlace();
  // Helpers.
  std::string layoutPath(const char* pattern) const;
  std::string layoutPath(const char* pattern, int number) const;

  engine::RefPtr<engine::TouchListener> touchListener;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Node> headerNode;
  engine::RefPtr<engine::Sprite> wipeSprite;
  float wipeFrameDelay = 0.05f;
  float walkTimer = 0;
  float frameTimer = 0;
  float longPressDelay = 0.3f;
  bool longPressArmed = false;
  bool editMode = false;
  std::int32_t editType = 1;
  engine::RefPtr<FurnitureLayer> furniturePanel;
  bool dragging = false;
  // The edited piece followed the finger since the touch began; its end saves the place.
  bool pieceMoved = false;
  std::int32_t draggedTag = 0;
  bool buttonsEnabled = true;
  std::map<std::int32_t, NekoData*> visitors;
  float saveTimer = 0;

  engine::RefPtr<engine::AccelerationListener> tiltListener;
  std::function<engine::Scene*()> fieldSceneMaker;
  std::function<FurnitureLayer*()> furniturePanelMaker;
  // The engine calls onEnterTransitionDidFinish on a child added to a running scene at once
  // (RoomScene adds the layer in its onEnter) and again when the scene's entrance ends; the edges,
  // furniture and buttons are made once per entry.
  bool entryFinished = false;
  // The header's menu. Here settings and help take no button lock, the settings panel reports to
  // nobody, and only the tutorial keeps the menu shut.
  HeaderMenu headerMenu;
};
