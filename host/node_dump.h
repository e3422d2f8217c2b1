// The "nodes" section of the state dump: every node of the running scene, depth first in child
// order, so that scripts, tests and bug reports can see what is on screen without reading pixels.
#pragma once

#include <string>

namespace engine {
class Node;
}

namespace host {

// A JSON array with one object per node below `scene` (the scene itself not included):
//   path     names from the scene down, '/'-separated; an unnamed node is "#INDEX" (its index
//            among its parent's children)
//   type     the node's class ("engine::Sprite", "velmora::TitleLayer")
//   x, y, width, height   the node's content box in the scene, in design points (axis-aligned
//            bounds after every transform; x, y the bottom-left corner)
//   visible  the node and every ancestor are visible
//   opacity  the displayed opacity, 0 to 255
//   frame    the atlas frame a sprite or a button shows, or
//   picture  the picture file it shows (when it is not an atlas frame)
//   text     a label's text; a text field's text and its "composition", both left out for a
//            secure field (a password), with its "length", "secure" and "editing"
// "[]" when there is no scene.
std::string sceneNodesJson(const engine::Node* scene);

}  // namespace host
