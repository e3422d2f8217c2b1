/*
 * Turns layout JSON into node descriptions and timeline data, checking it strictly on the way.
 * readLayoutFile fetches the text, parseLayout walks it, and the read functions fill the
 * descriptions field by field, leaving the defaults where a key is absent. A broken rule throws
 * Fault; readNode puts the node's path in front of it, and parseLayout turns it into an error text
 * and a false result. Unknown keys are faults as well, so a new key has to be added to the allowed
 * list and to the function that reads it.
 */
#include "content/layout_format.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include <velmora/json_limits.h>

#include "engine/atlas.h"
#include "engine/files.h"

namespace engine::detail {

namespace {

using Json = rapidjson::Value;

// A fault in the file; caught once at the top so the parsing code reads as a list of fields.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Has to agree with the types makeNode builds: a type listed here alone would parse and then fail
// when the node is made.
const std::set<std::string> kNodeTypes = {"node", "layer", "sprite", "button", "text", "label", "panel", "textfield"};
// One list serves all node types, so a key that does not concern its node, such as "clip" on a
// sprite, is accepted and checked but has no effect there.
const std::set<std::string> kNodeKeys = {
    "type", "name", "tag", "position", "anchor", "size", "scale", "rotation", "visible", "opacity", "color",
    "z", "picture", "pressed", "disabled", "flipX", "flipY", "blend", "touchEnabled", "enabled", "text",
    "font", "fontSize", "textColor", "outline", "align", "lineWidth", "clip", "background", "children",
    "placeholder", "placeholderColor", "maxLength", "secure", "uppercase", "keyboard"};

// The prefix in where goes straight before the message, so callers include the separator, as in
// "outline: ". The value must already be known to be an object, which is why callers run objectAt
// first.
void checkKeys(const Json& object, const std::set<std::string>& allowed, const std::string& where) {
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    const std::string key = it->name.GetString();
    if (!allowed.count(key)) throw Fault(where + "unknown key \"" + key + "\"");
  }
}

// Hands its argument back so that the check can wrap a lookup in one expression.
const Json& objectAt(const Json& v, const std::string& what) {
  if (!v.IsObject()) throw Fault(what + " must be an object");
  return v;
}

float number(const Json& v, const std::string& what) {
  if (!v.IsNumber()) throw Fault(what + " must be a number");
  return float(v.GetDouble());
}

// RapidJSON stores 3.0 as a double, so that spelling is refused here, as is a whole number too
// large for an int.
int integer(const Json& v, const std::string& what) {
  if (!v.IsInt()) throw Fault(what + " must be an integer");
  return v.GetInt();
}

bool boolean(const Json& v, const std::string& what) {
  if (!v.IsBool()) throw Fault(what + " must be true or false");
  return v.GetBool();
}

std::string string(const Json& v, const std::string& what) {
  if (!v.IsString()) throw Fault(what + " must be a string");
  return v.GetString();
}

// Font and picture names, those in picture keyframes included, pass through here, so a path that
// fails isSafeContentPath stops the parse before a loader sees it.
std::string contentPath(const Json& v, const std::string& what) {
  std::string path = string(v, what);
  if (!isSafeContentPath(path)) throw Fault(what + " \"" + path + "\" is not a plain relative path");
  return path;
}

// A number of points, or a string "N%" of the parent's extent.
LayoutValue layoutValue(const Json& v, const std::string& what) {
  if (v.IsNumber()) return {float(v.GetDouble()), false};
  if (v.IsString()) {
    const std::string s = v.GetString();
    char* end = nullptr;
    const float value = std::strtof(s.c_str(), &end);
    // The number must end exactly where the final '%' stands. For "50%" strtof stops at index 2,
    // which is size 3 minus 1, and the result is 50 in percent. "50 %" stops at the space, "x%"
    // stops at the start and "50" has no '%', so all three fall through to the fault.
    if (s.size() >= 2 && s.back() == '%' && end == s.c_str() + s.size() - 1) return {value, true};
  }
  throw Fault(what + " must be a number or a percent string such as \"50%\"");
}

// "#RRGGBB" or "#RRGGBBAA".
Color4B colour(const Json& v, const std::string& what) {
  const std::string s = v.IsString() ? v.GetString() : "";
  // A value that is not a string has become empty above and fails the length test, so it gets the
  // same message as a malformed colour.
  const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!ok) throw Fault(what + " must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  // Takes the index of the first of two hex digits, counted with the '#'. "#FF8000" gives 255, 128
  // and 0 from indexes 1, 3 and 5, and alpha is 255 because there is no fourth pair.
  auto byte = [&](std::size_t i) { return std::uint8_t(std::strtoul(s.substr(i, 2).c_str(), nullptr, 16)); };
  return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : std::uint8_t(255)};
}

// A single number fills both parts, so a scale of 2 becomes {2, 2}. The object form needs both x
// and y, unlike a node's position and size, where either part may be left out.
Vec2 pair(const Json& v, const std::string& what) {
  if (v.IsNumber()) return {float(v.GetDouble()), float(v.GetDouble())};
  objectAt(v, what);
  checkKeys(v, {"x", "y"}, what + ": ");
  if (!v.HasMember("x") || !v.HasMember("y")) throw Fault(what + " needs \"x\" and \"y\"");
  return {number(v["x"], what + ".x"), number(v["y"], what + ".y")};
}

// Runs for nodes of every type. The range checks stand outside the HasMember tests, so they also
// see the defaults in NodeDesc, which therefore have to satisfy them.
void readText(const Json& v, NodeDesc& n) {
  if (v.HasMember("text")) n.text = string(v["text"], "text");
  if (v.HasMember("font")) n.font = contentPath(v["font"], "font");
  if (v.HasMember("fontSize")) n.fontSize = number(v["fontSize"], "fontSize");
  if (n.fontSize <= 0) throw Fault("fontSize must be above 0");
  if (v.HasMember("textColor")) {
    n.textColor = colour(v["textColor"], "textColor");
    n.textColorSet = true;
  }
  if (v.HasMember("outline")) {
    const Json& o = objectAt(v["outline"], "outline");
    checkKeys(o, {"width", "color"}, "outline: ");
    // An outline that gives a color but no width keeps width 0, and makeNode then draws no
    // outline.
    if (o.HasMember("width")) n.outlineWidth = integer(o["width"], "outline.width");
    if (o.HasMember("color")) n.outlineColor = colour(o["color"], "outline.color");
    if (n.outlineWidth < 0) throw Fault("outline.width must not be negative");
  }
  if (v.HasMember("align")) {
    const std::string a = string(v["align"], "align");
    if (a == "left") n.align = TextAlignment::Left;
    else if (a == "center") n.align = TextAlignment::Center;
    else if (a == "right") n.align = TextAlignment::Right;
    else throw Fault("align must be \"left\", \"center\" or \"right\"");
  }
  if (v.HasMember("lineWidth")) n.lineWidth = number(v["lineWidth"], "lineWidth");
  if (n.lineWidth < 0) throw Fault("lineWidth must not be negative");
}

void readTextField(const Json& v, NodeDesc& n) {
  if (v.HasMember("placeholder")) n.placeholder = string(v["placeholder"], "placeholder");
  if (v.HasMember("placeholderColor")) n.placeholderColor = colour(v["placeholderColor"], "placeholderColor");
  if (v.HasMember("maxLength")) n.maxLength = integer(v["maxLength"], "maxLength");
  if (n.maxLength < 0) throw Fault("maxLength must not be negative");
  if (v.HasMember("secure")) n.secure = boolean(v["secure"], "secure");
  if (v.HasMember("uppercase")) n.uppercase = boolean(v["uppercase"], "uppercase");
  if (v.HasMember("keyboard")) {
    const std::string k = string(v["keyboard"], "keyboard");
    if (k == "text") n.keyboard = KeyboardKind::Text;
    else if (k == "ascii") n.keyboard = KeyboardKind::Ascii;
    else if (k == "number") n.keyboard = KeyboardKind::Number;
    else throw Fault("keyboard must be \"text\", \"ascii\" or \"number\"");
  }
  // The keys above are read for any type, but the size is demanded of a textfield alone, since
  // makeNode passes it a size on creation. A percent size satisfies this check and counts as 0
  // until the layout pass.
  if (n.type != "textfield") return;
  if (!n.width || !n.height) throw Fault("a textfield needs a \"size\" with \"width\" and \"height\"");
}

// The two halves of position and size are stored separately, so a file may give just one of them.
// An absent x or y later becomes 0, while an absent width or height leaves the node's own.
void readGeometry(const Json& v, NodeDesc& n) {
  if (v.HasMember("position")) {
    const Json& p = objectAt(v["position"], "position");
    checkKeys(p, {"x", "y"}, "position: ");
    if (p.HasMember("x")) n.x = layoutValue(p["x"], "position.x");
    if (p.HasMember("y")) n.y = layoutValue(p["y"], "position.y");
  }
  if (v.HasMember("size")) {
    const Json& s = objectAt(v["size"], "size");
    checkKeys(s, {"width", "height"}, "size: ");
    if (s.HasMember("width")) n.width = layoutValue(s["width"], "size.width");
    if (s.HasMember("height")) n.height = layoutValue(s["height"], "size.height");
  }
  if (v.HasMember("anchor")) n.anchor = pair(v["anchor"], "anchor");
  if (v.HasMember("scale")) n.scale = pair(v["scale"], "scale");
  if (v.HasMember("rotation")) n.rotation = number(v["rotation"], "rotation");
  if (v.HasMember("z")) n.z = integer(v["z"], "z");
}

void readAppearance(const Json& v, NodeDesc& n) {
  if (v.HasMember("visible")) n.visible = boolean(v["visible"], "visible");
  if (v.HasMember("opacity")) n.opacity = integer(v["opacity"], "opacity");
  // Keeps the narrowing to eight bits in setCommon exact; 256 would otherwise wrap to 0.
  if (n.opacity < 0 || n.opacity > 255) throw Fault("opacity must be 0 to 255");
  if (v.HasMember("color")) {
    const Color4B c = colour(v["color"], "color");
    // The eight-digit form is accepted, but its alpha is dropped because the node colour has three
    // parts; transparency is set through "opacity".
    n.color = Color3B{c.r, c.g, c.b};
  }
  if (v.HasMember("picture")) n.picture = contentPath(v["picture"], "picture");
  if (v.HasMember("pressed")) n.pressed = contentPath(v["pressed"], "pressed");
  if (v.HasMember("disabled")) n.disabled = contentPath(v["disabled"], "disabled");
  if (v.HasMember("flipX")) n.flipX = boolean(v["flipX"], "flipX");
  if (v.HasMember("flipY")) n.flipY = boolean(v["flipY"], "flipY");
  if (v.HasMember("blend")) {
    const std::string b = string(v["blend"], "blend");
    if (b != "normal" && b != "additive") throw Fault("blend must be \"normal\" or \"additive\"");
    n.additive = b == "additive";
  }
  if (v.HasMember("touchEnabled")) n.touchEnabled = boolean(v["touchEnabled"], "touchEnabled");
  if (v.HasMember("enabled")) n.enabled = boolean(v["enabled"], "enabled");
  if (v.HasMember("clip")) n.clip = boolean(v["clip"], "clip");
  if (v.HasMember("background")) n.background = colour(v["background"], "background");
}

// An unnamed child is shown by its index among its siblings: the third child of "Menu", if
// unnamed, gets "Menu/[2]". The root's path is empty, so a child "Menu" of the root is plain
// "Menu" without a leading slash.
std::string childPath(const std::string& parent, const NodeDesc& child, std::size_t index) {
  const std::string own = child.name.empty() ? "[" + std::to_string(index) + "]" : child.name;
  return parent.empty() ? own : parent + "/" + own;
}

// The node's own fields are read inside the try, so a fault in them gets this node's path in
// front. Children are read after it on purpose: their faults already carry their full path, and
// inside the try each ancestor would add one more prefix.
void readNode(const Json& v, NodeDesc& n, const std::string& path) {
  try {
    objectAt(v, "a node");
    checkKeys(v, kNodeKeys, "");
    if (v.HasMember("type")) n.type = string(v["type"], "type");
    // Without a "type" key the default "node" from NodeDesc is tested and passes.
    if (!kNodeTypes.count(n.type)) throw Fault("unknown node type \"" + n.type + "\"");
    if (v.HasMember("name")) n.name = string(v["name"], "name");
    // findDesc splits paths at '/', so a name containing one could not be found by path.
    if (n.name.find('/') != std::string::npos) throw Fault("a name must not contain '/'");
    if (v.HasMember("tag")) n.tag = integer(v["tag"], "tag");
    readGeometry(v, n);
    readAppearance(v, n);
    readText(v, n);
    readTextField(v, n);
    // These checks follow the read functions because they look at the fields those fill.
    if (n.type == "sprite" && n.picture.empty()) throw Fault("a sprite needs a \"picture\"");
    if (n.type == "button" && n.picture.empty()) throw Fault("a button needs a \"picture\"");
    if (n.type == "label" && n.font.empty()) throw Fault("a label needs a \"font\"");
  } catch (const Fault& f) {
    throw Fault((path.empty() ? std::string("root") : path) + ": " + f.what());
  }
  n.path = path;
  if (!v.HasMember("children")) return;
  const Json& children = v["children"];
  if (!children.IsArray()) throw Fault((path.empty() ? std::string("root") : path) + ": children must be an array");
  for (rapidjson::SizeType i = 0; i < children.Size(); ++i) {
    NodeDesc child;
    // The child's own path needs its name, which readNode reads; a first look gets it for messages.
    if (children[i].IsObject() && children[i].HasMember("name") && children[i]["name"].IsString())
      child.name = children[i]["name"].GetString();
    // A child that is not an object, or whose name is not a string, goes in under its index, and
    // readNode then reports the fault with that path.
    readNode(children[i], child, childPath(path, child, i));
    n.children.push_back(std::move(child));
  }
}

TimelineProperty property(const std::string& name) {
  if (name == "position") return TimelineProperty::Position;
  if (name == "scale") return TimelineProperty::Scale;
  if (name == "rotation") return TimelineProperty::Rotation;
  if (name == "opacity") return TimelineProperty::Opacity;
  if (name == "visible") return TimelineProperty::Visible;
  if (name == "picture") return TimelineProperty::Picture;
  throw Fault("unknown property \"" + name + "\"");
}

KeyframeEase ease(const std::string& name) {
  if (name == "linear") return KeyframeEase::Linear;
  if (name == "in") return KeyframeEase::In;
  if (name == "out") return KeyframeEase::Out;
  if (name == "inOut") return KeyframeEase::InOut;
  if (name == "step") return KeyframeEase::Step;
  throw Fault("unknown ease \"" + name + "\"");
}

// The track's property decides what kind of value is accepted, so the same JSON can be right in
// one track and a fault in another.
Keyframe readKeyframe(const Json& v, TimelineProperty prop, const std::string& what) {
  objectAt(v, what);
  checkKeys(v, {"frame", "value", "ease"}, what + ": ");
  if (!v.HasMember("frame") || !v.HasMember("value")) throw Fault(what + " needs \"frame\" and \"value\"");
  Keyframe k;
  k.frame = integer(v["frame"], what + ".frame");
  if (k.frame < 0) throw Fault(what + ".frame must not be negative");
  if (v.HasMember("ease")) k.ease = ease(string(v["ease"], what + ".ease"));
  const Json& value = v["value"];
  const std::string vw = what + ".value";
  // Fills the one member that Timeline::applyFrame uses for this property. A single number goes
  // into x, so a rotation of 90 is stored as {90, 0}.
  switch (prop) {
    case TimelineProperty::Position: k.value = pair(value, vw); break;
    case TimelineProperty::Scale: k.value = pair(value, vw); break;
    case TimelineProperty::Rotation:
    case TimelineProperty::Opacity: k.value = {number(value, vw), 0}; break;
    case TimelineProperty::Visible: k.flag = boolean(value, vw); break;
    case TimelineProperty::Picture: k.picture = contentPath(value, vw); break;
  }
  return k;
}

std::shared_ptr<TimelineData> readTimeline(const Json& v) {
  objectAt(v, "timeline");
  checkKeys(v, {"fps", "duration", "animations", "tracks", "events"}, "timeline: ");
  auto data = std::make_shared<TimelineData>();
  if (v.HasMember("fps")) data->frameRate = number(v["fps"], "timeline.fps");
  // Timeline::step multiplies elapsed time by this rate, so at 0 playback would stand still and
  // below 0 it would run backwards.
  if (data->frameRate <= 0) throw Fault("timeline.fps must be above 0");
  // Read before the arrays because animation ranges, keyframes and events are checked against it.
  if (v.HasMember("duration")) data->duration = integer(v["duration"], "timeline.duration");
  if (data->duration < 0) throw Fault("timeline.duration must not be negative");
  // Null means that the key is absent, which is allowed and leaves that list empty; a value of
  // another type is a fault. The pointer leads into the JSON document, so it is good only while
  // that exists.
  auto array = [&](const char* key) -> const Json* {
    if (!v.HasMember(key)) return nullptr;
    if (!v[key].IsArray()) throw Fault(std::string("timeline.") + key + " must be an array");
    return &v[key];
  };
  if (const Json* animations = array("animations")) {
    for (rapidjson::SizeType i = 0; i < animations->Size(); ++i) {
      const std::string what = "timeline.animations[" + std::to_string(i) + "]";
      const Json& a = objectAt((*animations)[i], what);
      checkKeys(a, {"name", "start", "end"}, what + ": ");
      if (!a.HasMember("name") || !a.HasMember("start") || !a.HasMember("end"))
        throw Fault(what + " needs \"name\", \"start\" and \"end\"");
      TimelineAnimation anim{string(a["name"], what + ".name"), integer(a["start"], what + ".start"),
                             integer(a["end"], what + ".end")};
      // Both ends are inclusive and may be equal, which makes a one-frame animation. With a
      // duration of 60 the range 0 to 60 is valid, while 0 to 61 is not.
      if (anim.start < 0 || anim.end < anim.start || anim.end > data->duration)
        throw Fault(what + " must have 0 <= start <= end <= duration");
      data->animations.push_back(std::move(anim));
    }
  }
  if (const Json* tracks = array("tracks")) {
    for (rapidjson::SizeType i = 0; i < tracks->Size(); ++i) {
      const std::string what = "timeline.tracks[" + std::to_string(i) + "]";
      const Json& t = objectAt((*tracks)[i], what);
      checkKeys(t, {"node", "property", "keyframes"}, what + ": ");
      // The presence tests come first because RapidJSON does not allow indexing with a key that is
      // absent. An empty array is accepted; applyFrame skips such a track.
      if (!t.HasMember("property") || !t.HasMember("keyframes") || !t["keyframes"].IsArray())
        throw Fault(what + " needs \"property\" and a \"keyframes\" array");
      TimelineTrack track;
      if (t.HasMember("node")) track.nodePath = string(t["node"], what + ".node");
      track.property = property(string(t["property"], what + ".property"));
      const Json& keys = t["keyframes"];
      for (rapidjson::SizeType k = 0; k < keys.Size(); ++k) {
        Keyframe key = readKeyframe(keys[k], track.property, what + ".keyframes[" + std::to_string(k) + "]");
        // Frames must rise strictly: 0, 10, 10 fails at the third key. applyFrame finds keys by
        // binary search and divides by the distance between neighbours, so unordered frames would
        // mislead the search and equal ones could give a division by zero.
        if (!track.keyframes.empty() && key.frame <= track.keyframes.back().frame)
          throw Fault(what + ": keyframes must be in increasing frame order");
        if (key.frame > data->duration) throw Fault(what + ": a keyframe lies after the duration");
        track.keyframes.push_back(std::move(key));
      }
      data->tracks.push_back(std::move(track));
    }
  }
  if (const Json* events = array("events")) {
    for (rapidjson::SizeType i = 0; i < events->Size(); ++i) {
      const std::string what = "timeline.events[" + std::to_string(i) + "]";
      const Json& e = objectAt((*events)[i], what);
      checkKeys(e, {"frame", "name", "node"}, what + ": ");
      if (!e.HasMember("frame") || !e.HasMember("name")) throw Fault(what + " needs \"frame\" and \"name\"");
      TimelineEvent event{integer(e["frame"], what + ".frame"), string(e["name"], what + ".name"), ""};
      if (e.HasMember("node")) event.nodePath = string(e["node"], what + ".node");
      // A frame equal to the duration is still allowed, as it is for keyframes.
      if (event.frame < 0 || event.frame > data->duration) throw Fault(what + ".frame must lie in 0..duration");
      data->events.push_back(std::move(event));
    }
    // The file may list events in any order, but raiseEvents walks the list from front to back, so
    // sorting makes them fire by frame. The stable sort keeps events of the same frame in file
    // order.
    std::stable_sort(data->events.begin(), data->events.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.frame < b.frame; });
  }
  return data;
}

}  // namespace

// Clears out first, so nothing remains from an earlier use. After a fault it can hold the part
// read so far, so callers should use it only when the result is true.
bool parseLayout(const std::string& json, const std::string& file, LayoutDoc& out, std::string& error) {
  out = {};
  rapidjson::Document doc;
  // The parse helper returns the reason for a failure; an empty string means that doc is ready.
  if (std::string why = velmora::json::parse(doc, json); !why.empty()) {
    error = file + ": bad JSON: " + why;
    return false;
  }
  try {
    objectAt(doc, "the file");
    checkKeys(doc, {"version", "root", "timeline"}, "");
    // The order matters: the presence and type are tested before GetInt, which needs an int.
    if (!doc.HasMember("version") || !doc["version"].IsInt() || doc["version"].GetInt() != 1)
      throw Fault("\"version\" must be 1");
    if (!doc.HasMember("root")) throw Fault("no \"root\" node");
    readNode(doc["root"], out.root, "");
    // The root has no parent here to take a percentage of, and Layout::apply resolves only nodes
    // below the one it is given.
    if (out.root.x && out.root.x->percent) throw Fault("root: a root position cannot be in percent");
    if (out.root.y && out.root.y->percent) throw Fault("root: a root position cannot be in percent");
    if ((out.root.width && out.root.width->percent) || (out.root.height && out.root.height->percent))
      throw Fault("root: a root size cannot be in percent");
    if (doc.HasMember("timeline")) out.timeline = readTimeline(doc["timeline"]);
  } catch (const Fault& f) {
    error = file + ": " + f.what();
    return false;
  }
  return true;
}

bool readLayoutFile(const std::string& path, LayoutDoc& out, std::string& error) {
  // The layout file itself may also be named by an absolute path of at least two characters, such
  // as "/a/b.json". Paths written inside the file get no such exception.
  if (!isSafeContentPath(path) && !(path.size() > 1 && path.front() == '/')) {
    error = path + ": not a plain relative path";
    return false;
  }
  const auto text = Files::instance().readString(path);
  if (!text) {
    error = path + ": layout file not found";
    return false;
  }
  return parseLayout(*text, path, out, error);
}

// Descends one name per turn: "Menu/Title" finds Menu under the root, then Title under Menu. An
// empty path returns the root, and among siblings of the same name the first wins. Names are
// compared as written, so the "[2]" form used in messages does not find an unnamed child.
const NodeDesc* findDesc(const NodeDesc& root, const std::string& path) {
  const NodeDesc* at = &root;
  std::size_t start = 0;
  while (at && start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(start, slash - start);
    const NodeDesc* next = nullptr;
    for (const auto& c : at->children)
      if (c.name == name) {
        next = &c;
        break;
      }
    at = next;
    // After the last name this passes the end of the path and ends the loop; with a trailing slash
    // it lands exactly on the end, so "Menu/" finds Menu too.
    start = slash + 1;
  }
  return at;
}

}  // namespace engine::detail
