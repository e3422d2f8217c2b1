// The screens and panels that the field's buttons open. Each factory builds its screen or panel
// ready to use (a panel with the field as its delegate, not yet added anywhere) and hands it to the
// engine's reference counting; it returns nullptr when the screen cannot be created, and the
// caller then unlocks the field instead of waiting for a report that will never come.
//
// Main thread only. Every screen of the game that the field leads to is reached through here, so
// the field's buttons do not depend on how each screen is built.
#pragma once

namespace engine {
class Layer;
class Scene;
}  // namespace engine

class MainLayer;

namespace FieldScreens {
// The seed machine scene (TapScene), the target of the field's move button.
engine::Scene* createMachineScene();
// The house scene (RoomScene), the target of the field's house button.
engine::Scene* createHouseScene();
// The facility upgrade panel, reporting to the field.
engine::Layer* createPowerupPanel(MainLayer* field);
// The collection book, reporting to the field.
engine::Layer* createBookPanel(MainLayer* field);
// The furniture shop, reporting to the field.
engine::Layer* createShopPanel(MainLayer* field);
}  // namespace FieldScreens
