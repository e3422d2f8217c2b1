/*
 * Builds a node tree from a parsed layout description and fits percent positions and sizes to the
 * parent's size. createNode reads the file, builds and configures the nodes depth first, then runs
 * one layout pass over the finished tree. Percent values stay on a node as its LayoutRule, so a
 * later pass can resolve them again when a LayoutNode is resized. Layout::apply and LayoutNode
 * share a flag that keeps a running pass from starting further ones. createTimeline reads the file
 * on its own and returns just the animation.
 */
#include "engine/layout.h"

#include "content/layout_format.h"
#include "engine/button.h"
#include "engine/log.h"
#include "engine/panel.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/text_field.h"

namespace engine {

using detail::NodeDesc;

// Decides whether setCommon attaches a rule at all: a node with only absolute values needs no work
// in later passes. Each optional is tested before its percent flag is read.
bool LayoutRule::hasPercent() const {
  for (const auto* v : {&x, &y, &width, &height})
    if (*v && (*v)->percent) return true;
  return false;
}

namespace {

// Set while a pass runs, so layout nodes resized by the pass do not start passes of their own.
bool layoutPassRunning = false;

// Works from the top down: a child gets its final size before the recursion, so its own children
// resolve against the new size. With a parent 200 wide, a child at half width becomes 100, and a
// half-width grandchild then becomes 50.
void applyBelow(Node* parent) {
  const Size size = parent->getContentSize();
  for (const auto& child : parent->getChildren()) {
    if (auto* rule = dynamic_cast<LayoutRule*>(child->getLayoutData())) {
      // Starts from the current size, so an axis without a percent value keeps what it has. The
      // position below is treated the same way.
      Size s = child->getContentSize();
      if (rule->width && rule->width->percent) s.width = rule->width->resolve(size.width);
      if (rule->height && rule->height->percent) s.height = rule->height->resolve(size.height);
      child->setContentSize(s);
      Vec2 p = child->getPosition();
      if (rule->x && rule->x->percent) p.x = rule->x->resolve(size.width);
      if (rule->y && rule->y->percent) p.y = rule->y->resolve(size.height);
      child->setPosition(p);
    }
    // Runs for children without a rule too, because nodes deeper down may still have percent
    // values.
    applyBelow(child.get());
  }
}

// Creates the node and sets what is particular to its type; setCommon adds the rest. On failure it
// returns null with error filled in, and build adds the path of the node.
Node* makeNode(const NodeDesc& d, std::string& error) {
  if (d.type == "node" || d.type == "layer") {
    LayoutNode* n = LayoutNode::create();
    if (d.type == "layer") n->setIgnoreAnchorPointForPosition(true);
    return n;
  }
  if (d.type == "sprite") {
    Sprite* s = Sprite::create();
    if (!s->setTexture(d.picture)) {
      error = "picture not found: " + d.picture;
      return nullptr;
    }
    s->setFlippedX(d.flipX);
    s->setFlippedY(d.flipY);
    s->setBlendMode(d.additive ? BlendMode::Additive : BlendMode::Normal);
    return s;
  }
  if (d.type == "button") {
    Button* b = Button::create();
    // The normal picture is required. The pressed and disabled ones are loaded only when named,
    // but a named one that fails to load fails the whole button.
    if (!b->loadTextureNormal(d.picture) || (!d.pressed.empty() && !b->loadTexturePressed(d.pressed)) ||
        (!d.disabled.empty() && !b->loadTextureDisabled(d.disabled))) {
      error = "button picture not found: " + d.picture + " " + d.pressed + " " + d.disabled;
      return nullptr;
    }
    b->setTouchEnabled(d.touchEnabled);
    b->setEnabled(d.enabled);
    return b;
  }
  if (d.type == "text" || d.type == "label") {
    // Both types are handled through Label from here on, so font, colour, outline and wrapping are
    // set up in one place.
    Label* l = d.type == "text" ? Text::create(d.text, d.font, d.fontSize)
                                : Label::createWithTTF(d.text, d.font, d.fontSize);
    if (!l->hasFont()) {
      error = "font not found: " + (l->getFontFile().empty() ? std::string("(no font)") : l->getFontFile());
      return nullptr;
    }
    l->setTextColor(d.textColor);
    if (d.outlineWidth > 0) l->enableOutline(d.outlineColor, d.outlineWidth);
    l->setAlignment(d.align);
    if (d.lineWidth > 0) l->setMaxLineWidth(d.lineWidth);
    return l;
  }
  if (d.type == "textfield") {
    // Sized now so that the field lays its text out once; percent sizes follow in the layout pass.
    const Size size(d.width && !d.width->percent ? d.width->value : 0, d.height && !d.height->percent ? d.height->value : 0);
    TextField* f = TextField::create(size, d.font, d.fontSize);
    if (!f->getLabel()->hasFont()) {
      error = "font not found: " + (f->getLabel()->getFontFile().empty() ? std::string("(no font)") : f->getLabel()->getFontFile());
      return nullptr;
    }
    if (d.textColorSet) f->setTextColor(d.textColor);
    if (d.placeholderColor) f->setPlaceholderColor(*d.placeholderColor);
    f->setPlaceholder(d.placeholder);
    f->setMaxLength(d.maxLength);
    f->setSecure(d.secure);
    f->setUppercase(d.uppercase);
    f->setKeyboardKind(d.keyboard);
    return f;
  }
  if (d.type == "panel") {
    Panel* p = Panel::create();
    p->setClippingEnabled(d.clip);
    p->setBackgroundColor(d.background);
    return p;
  }
  error = "unknown node type " + d.type;
  return nullptr;
}

void setCommon(Node* n, const NodeDesc& d) {
  n->setName(d.name);
  n->setTag(d.tag);
  if (d.anchor) n->setAnchorPoint(*d.anchor);
  // Absolute values now; percent ones when the parent's size is known (Layout::apply).
  Size s = n->getContentSize();
  // An axis without an absolute size keeps the size the node got from makeNode, whereas a missing
  // or percent position starts at 0.
  if (d.width && !d.width->percent) s.width = d.width->value;
  if (d.height && !d.height->percent) s.height = d.height->value;
  n->setContentSize(s);
  n->setPosition((d.x && !d.x->percent) ? d.x->value : 0, (d.y && !d.y->percent) ? d.y->value : 0);
  n->setScaleX(d.scale.x);
  n->setScaleY(d.scale.y);
  n->setRotation(d.rotation);
  n->setVisible(d.visible);
  n->setOpacity(std::uint8_t(d.opacity));
  if (d.color) n->setColor(*d.color);
  n->setLocalZOrder(d.z);
  RefPtr<LayoutRule> rule(create<LayoutRule>());
  rule->x = d.x;
  rule->y = d.y;
  rule->width = d.width;
  rule->height = d.height;
  // The rule carries the absolute values as well, but applyBelow skips those, so a position or
  // size changed by code later is not overwritten on a non-percent axis.
  if (rule->hasPercent()) n->setLayoutData(rule.get());
}

// Builds a node and then its children, in file order. The first failure ends the whole build: the
// node that failed sets where, and its ancestors return null without touching error or where.
Node* build(const NodeDesc& d, std::string& error, std::string& where) {
  Node* n = makeNode(d, error);
  if (!n) {
    where = d.path;
    return nullptr;
  }
  setCommon(n, d);
  for (const auto& c : d.children) {
    Node* child = build(c, error, where);
    if (!child) return nullptr;
    n->addChild(child, c.z);
  }
  return n;
}

}  // namespace

// Resolves the rules below root but not root's own, since there is no parent size to measure that
// against here.
void Layout::apply(Node* root) {
  if (!root) return;
  // Only the call that found the flag clear resets it. A nested call that cleared it would let the
  // remaining resizes of the outer pass start passes of their own.
  const bool outer = !layoutPassRunning;
  layoutPassRunning = true;
  applyBelow(root);
  if (outer) layoutPassRunning = false;
}

LayoutNode* LayoutNode::create() { return engine::create<LayoutNode>(); }

// A resize from outside a pass refits everything below this node. During a pass it does nothing,
// because applyBelow descends into this node's children right after resizing it.
void LayoutNode::onContentSizeChanged() {
  if (!layoutPassRunning) Layout::apply(this);
}

Node* LayoutReader::createNode(const std::string& path) {
  detail::LayoutDoc doc;
  std::string error;
  if (!detail::readLayoutFile(path, doc, error)) {
    engine::log(engine::LogLevel::Warning, "engine", "layout %s", error.c_str());
    return nullptr;
  }
  std::string where;
  Node* root = build(doc.root, error, where);
  if (!root) {
    // The root's name path is empty, so a failure in the root itself is reported as "root".
    engine::log(engine::LogLevel::Warning, "engine", "layout %s: %s: %s", path.c_str(),
                where.empty() ? "root" : where.c_str(), error.c_str());
    return nullptr;
  }
  // Has to follow the complete build, because percent values need the absolute sizes that
  // setCommon gave the parents.
  Layout::apply(root);
  return root;
}

Timeline* LayoutReader::createTimeline(const std::string& path) {
  detail::LayoutDoc doc;
  std::string error;
  if (!detail::readLayoutFile(path, doc, error)) {
    engine::log(engine::LogLevel::Warning, "engine", "layout %s", error.c_str());
    return nullptr;
  }
  // A file without a timeline still parses, so this case gets its own warning and a null result.
  if (!doc.timeline) {
    engine::log(engine::LogLevel::Warning, "engine", "layout %s has no timeline", path.c_str());
    return nullptr;
  }
  return Timeline::create(doc.timeline);
}

}  // namespace engine
