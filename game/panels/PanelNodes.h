// Small helpers the panels share for reaching the nodes of their layouts and formatting content
// paths under the layout directory.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class Button;
class Label;
class Node;
class Sprite;
}  // namespace engine

namespace PanelNodes {
// The node at a name path below `root`, as the wanted type; nullptr when missing or of another
// type (so a layout fault leaves that part of the panel unchanged instead of crashing it).
engine::Button* button(engine::Node* root, std::string_view path);
engine::Label* text(engine::Node* root, std::string_view path);
engine::Sprite* sprite(engine::Node* root, std::string_view path);
// Sets the text at `path` when it exists.
void setText(engine::Node* root, std::string_view path, const std::string& value);
// "<layout directory>" + the pattern with its "%02d" (or "%d") filled with `number`; the pattern
// starts after the directory, for example "/obj/s/%02d.png".
std::string layoutPath(const char* pattern, int number);
std::string layoutPath(const char* pattern);
// Shows a picture (an atlas frame when one is loaded, else the file) in a sprite; false when it
// does not exist.
bool showPicture(engine::Sprite* sprite, const std::string& path);
// A buy button's look: lit when the player can buy with it now, grey when not (the coins do not
// reach, or nothing more can be bought). A grey button still answers a touch, with the refusal.
void showBuyButton(engine::Button* button, bool canBuy);
}  // namespace PanelNodes
