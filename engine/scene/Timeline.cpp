/*
 * Turns timeline JSON into checked data, builds a node tree from it and moves that tree's
 * properties along keyframes. loadTimeline runs the whole path: parseTimeline validates,
 * buildTimelineTree creates and names the nodes, then Timeline::create finds the tracks' nodes by
 * those names, so the tree has to exist first. After that, play, advance and gotoFrameAndPause set
 * frame_ and pass it to apply, which writes the tracks' values to the bound nodes. Playback relies
 * on what the parser enforced: tracks with at least one key, keys in frame order and fps above 0.
 */
#include "engine/scene/Timeline.h"

#include <jansson.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

namespace engine {
namespace {

// parseNode, findDesc and buildTimelineTree recurse once per level, so this limit also bounds
// their stack use for a parsed file.
constexpr int kMaxDepth = 128;
constexpr size_t kMaxNodes = 20000;
constexpr double kMaxFps = 1000;
// Also the bound, in both directions, for every value read through Reader::integer, not just the
// duration.
constexpr int kMaxDuration = 10'000'000;

struct JsonDeleter {
    // Only the document returned by the parser is owned. What json_object_get hands out is
    // borrowed from it, so those pointers must not be released and are valid only while the
    // document lives.
    void operator()(json_t* j) const { json_decref(j); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// Reads typed members; a member of the wrong type is an error, a missing one keeps the default.
class Reader {
public:
    explicit Reader(std::string& error) : error_(error) {}
    bool failed() const { return !error_.empty(); }
    // Keeps the first reason and ignores later ones, so the message names the original cause. The
    // constant false lets a caller report and bail out in one return statement.
    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    bool number(json_t* obj, const char* key, double& out, const std::string& where) {
        json_t* v = json_object_get(obj, key);
        if (!v) return true;
        if (!json_is_number(v)) return fail(where + ": \"" + key + "\" is not a number");
        double d = json_number_value(v);
        // The limit is inclusive, and `out` is assigned only after this check, so a refused value
        // leaves the default in place.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) return fail(where + ": \"" + key + "\" is out of range");
        out = d;
        return true;
    }
    bool number(json_t* obj, const char* key, float& out, const std::string& where) {
        // Seeded with the current value so that a missing member, which counts as success, writes
        // the default back unchanged.
        double d = out;
        if (!number(obj, key, d, where)) return false;
        out = static_cast<float>(d);
        return true;
    }
    bool integer(json_t* obj, const char* key, int& out, const std::string& where) {
        json_t* v = json_object_get(obj, key);
        if (!v) return true;
        if (!json_is_integer(v)) return fail(where + ": \"" + key + "\" is not an integer");
        // Compared at json_int_t's width before the narrowing cast, so a number too large for int
        // is refused instead of being cut down.
        json_int_t i = json_integer_value(v);
        if (i < -kMaxDuration || i > kMaxDuration) return fail(where + ": \"" + key + "\" is out of range");
        out = static_cast<int>(i);
        return true;
    }
    bool string(json_t* obj, const char* key, std::string& out, const std::string& where) {
        json_t* v = json_object_get(obj, key);
        if (!v) return true;
        if (!json_is_string(v)) return fail(where + ": \"" + key + "\" is not a string");
        out.assign(json_string_value(v), json_string_length(v));
        return true;
    }
    bool boolean(json_t* obj, const char* key, bool& out, const std::string& where) {
        json_t* v = json_object_get(obj, key);
        if (!v) return true;
        // A JSON number is refused here: 0 or 1 does not stand for false or true.
        if (!json_is_boolean(v)) return fail(where + ": \"" + key + "\" is not true or false");
        out = json_is_true(v);
        return true;
    }

private:
    std::string& error_;
};

// Fills `out` from one JSON object and recurses into its children. The first failure returns false
// through all the levels above, so a partly filled description never leaves parseTimeline. `count`
// is shared by the whole tree, while `depth` is that of this node, 0 for the root.
bool parseNode(Reader& r, json_t* obj, TimelineNodeDesc& out, int depth, size_t& count) {
    if (!json_is_object(obj)) return r.fail("a node is not an object");
    if (depth > kMaxDepth) return r.fail("nodes are nested deeper than " + std::to_string(kMaxDepth));
    // Counted before anything is copied. The root counts too, so 20000 nodes pass and the next one
    // fails.
    if (++count > kMaxNodes) return r.fail("more than " + std::to_string(kMaxNodes) + " nodes");
    json_t* name = json_object_get(obj, "name");
    if (!json_is_string(name)) return r.fail("a node has no name");
    out.name.assign(json_string_value(name), json_string_length(name));
    const std::string where = "node \"" + out.name + "\"";
    if (!r.string(obj, "type", out.type, where)) return false;
    if (out.type != "node" && out.type != "sprite" && out.type != "label" && out.type != "particles")
        return r.fail(where + ": unknown type \"" + out.type + "\"");
    // Read into locals because the description must remember whether an anchor was given at all; a
    // plain 0 could not be told from a missing member.
    float ax = 0, ay = 0;
    bool ok = r.string(obj, "image", out.image, where) && r.string(obj, "text", out.text, where) &&
              r.string(obj, "font", out.font, where) && r.string(obj, "file", out.file, where) &&
              r.number(obj, "fontSize", out.fontSize, where) && r.number(obj, "x", out.x, where) &&
              r.number(obj, "y", out.y, where) && r.number(obj, "ax", ax, where) && r.number(obj, "ay", ay, where) &&
              r.number(obj, "sx", out.sx, where) && r.number(obj, "sy", out.sy, where) &&
              r.number(obj, "rot", out.rot, where) && r.number(obj, "opacity", out.opacity, where) &&
              r.boolean(obj, "visible", out.visible, where) && r.integer(obj, "z", out.z, where) &&
              r.number(obj, "w", out.w, where) && r.number(obj, "h", out.h, where);
    if (!ok) return false;
    // Set only when the member exists. Otherwise the optional stays empty and buildTimelineTree
    // keeps the anchor the new node came with. The two axes are independent, so a file may give
    // just one.
    if (json_object_get(obj, "ax")) out.ax = ax;
    if (json_object_get(obj, "ay")) out.ay = ay;
    if (json_t* kids = json_object_get(obj, "children")) {
        if (!json_is_array(kids)) return r.fail(where + ": \"children\" is not an array");
        size_t i;
        json_t* kid;
        json_array_foreach(kids, i, kid) {
            TimelineNodeDesc child;
            if (!parseNode(r, kid, child, depth + 1, count)) return false;
            out.children.push_back(std::move(child));
        }
    }
    return true;
}

// Searches below `d` without testing `d` itself. A child is tested before its own descendants, and
// its whole subtree before the next sibling, so a deep match under the first child wins over a
// direct second child.
const TimelineNodeDesc* findDesc(const TimelineNodeDesc& d, std::string_view name) {
    for (const auto& c : d.children) {
        if (c.name == name) return &c;
        if (const TimelineNodeDesc* f = findDesc(c, name)) return f;
    }
    return nullptr;
}

// A track's node: the root by its name, a '/' path of child names below the root, or a
// name anywhere (the first in depth-first order).
const TimelineNodeDesc* resolveDesc(const TimelineNodeDesc& root, std::string_view ref) {
    // Without a slash the root is tried first, so a root that shares its name with a descendant
    // hides it.
    if (ref.find('/') == std::string_view::npos) return ref == root.name ? &root : findDesc(root, ref);
    // With a slash the path starts at the root's children and the root's own name is left out:
    // "arm/hand" means the child "arm", then its child "hand".
    const TimelineNodeDesc* at = &root;
    while (!ref.empty() && at) {
        size_t slash = ref.find('/');
        std::string_view part = ref.substr(0, slash);
        ref = slash == std::string_view::npos ? std::string_view() : ref.substr(slash + 1);
        const TimelineNodeDesc* next = nullptr;
        for (const auto& c : at->children)
            if (c.name == part) {
                // The first child of that name is final. If two siblings are called "arm" and just
                // the second has a "hand", "arm/hand" finds nothing.
                next = &c;
                break;
            }
        at = next;
    }
    return at;
}

// Applies the rules of resolveDesc to live nodes. Change the two together, or a track that passed
// parsing could bind to another node or to none.
Node* resolveNode(Node* root, std::string_view ref) {
    if (!root) return nullptr;
    if (ref.find('/') == std::string_view::npos) return ref == root->name() ? root : root->findByName(ref);
    Node* at = root;
    while (!ref.empty() && at) {
        size_t slash = ref.find('/');
        std::string_view part = ref.substr(0, slash);
        ref = slash == std::string_view::npos ? std::string_view() : ref.substr(slash + 1);
        at = at->childByName(part);
    }
    return at;
}

bool parseProperty(std::string_view s, TimelineProperty& p) {
    static const std::pair<const char*, TimelineProperty> kNames[] = {
        {"x", TimelineProperty::X},           {"y", TimelineProperty::Y},
        {"sx", TimelineProperty::ScaleX},     {"sy", TimelineProperty::ScaleY},
        {"rot", TimelineProperty::Rotation},  {"opacity", TimelineProperty::Opacity},
        {"visible", TimelineProperty::Visible}};
    // The comma expression stores the match and then returns true; for an unknown name `p` is left
    // untouched.
    for (auto& [name, prop] : kNames)
        if (s == name) return p = prop, true;
    return false;
}

bool parseEase(std::string_view s, TimelineEase& e) {
    static const std::pair<const char*, TimelineEase> kNames[] = {{"linear", TimelineEase::Linear},
                                                                  {"hold", TimelineEase::Hold},
                                                                  {"easeIn", TimelineEase::EaseIn},
                                                                  {"easeOut", TimelineEase::EaseOut},
                                                                  {"easeInOut", TimelineEase::EaseInOut}};
    // `e` is likewise unchanged when nothing matches.
    for (auto& [name, ease] : kNames)
        if (s == name) return e = ease, true;
    return false;
}

// Maps the elapsed share of a span, 0 to 1, to the share of the value change that has happened by
// then.
float easeValue(TimelineEase e, float t) {
    switch (e) {
        case TimelineEase::Linear: return t;
        // Stays at the previous key's value for the whole span. The jump comes at the key's own
        // frame, where valueAt has already moved on to that key.
        case TimelineEase::Hold: return 0;
        case TimelineEase::EaseIn: return t * t;
        case TimelineEase::EaseOut: return 1 - (1 - t) * (1 - t);
        // Two parabolas that meet at 0.5: an input of 0.25 gives 0.125 and 0.75 gives 0.875.
        case TimelineEase::EaseInOut: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

}  // namespace

float TimelineTrack::valueAt(double frame) const {
    if (keys.empty()) return 0;
    // These two tests also protect the search below: a frame strictly between the first and last
    // key has a key on either side, so neither `next` nor `next - 1` leaves the vector.
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    // The first key after the frame; the value moves there from the key before it.
    auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                 [](double f, const TimelineKey& k) { return f < k.frame; });
    const TimelineKey& b = *next;
    const TimelineKey& a = *(next - 1);
    double span = b.frame - a.frame;
    // With ordered keys a.frame <= frame < b.frame holds here, so the span is positive; the test
    // guards the division.
    if (span <= 0) return b.value;
    float t = static_cast<float>((frame - a.frame) / span);
    // The ease belongs to the key being approached. With keys 0 at frame 10 and 100 at frame 20
    // using easeIn, frame 15 gives t = 0.5, eased to 0.25, so the value is 25.
    return a.value + (b.value - a.value) * easeValue(b.ease, t);
}

// Works in dependency order: the header first because animations are checked against the duration,
// then the node tree because tracks are resolved in it.
std::optional<TimelineData> parseTimeline(std::string_view text, std::string& error) {
    error.clear();
    json_error_t jerr;
    // The length is passed along, so the text needs no terminating zero. A member repeated within
    // one object is an error rather than the last one winning.
    JsonPtr doc(json_loadb(text.data(), text.size(), JSON_REJECT_DUPLICATES, &jerr));
    if (!doc) {
        error = std::string("bad JSON at line ") + std::to_string(jerr.line) + ": " + jerr.text;
        return std::nullopt;
    }
    Reader r(error);
    json_t* top = doc.get();
    if (!json_is_object(top)) {
        error = "the top level is not an object";
        return std::nullopt;
    }
    std::string format;
    if (!r.string(top, "format", format, "file")) return std::nullopt;
    if (format != "sparkle-timeline") {
        error = "format is \"" + format + "\", not \"sparkle-timeline\"";
        return std::nullopt;
    }
    TimelineData data;
    // A file without a version is read as version 1.
    int version = 1;
    if (!r.integer(top, "version", version, "file") || !r.number(top, "fps", data.fps, "file") ||
        !r.integer(top, "duration", data.duration, "file"))
        return std::nullopt;
    if (version != 1) {
        error = "version " + std::to_string(version) + " is not supported";
        return std::nullopt;
    }
    // Timeline::advance divides by fps, so 0 must not get through.
    if (!(data.fps > 0) || data.fps > kMaxFps) {
        error = "fps must be above 0 and at most " + std::to_string(static_cast<int>(kMaxFps));
        return std::nullopt;
    }
    if (data.duration < 0) {
        error = "duration is negative";
        return std::nullopt;
    }

    size_t count = 0;
    json_t* root = json_object_get(top, "root");
    if (!root) {
        error = "there is no root node";
        return std::nullopt;
    }
    if (!parseNode(r, root, data.root, 0, count)) return std::nullopt;

    if (json_t* anims = json_object_get(top, "animations")) {
        // The comma operator records the reason, drops the false from fail and returns the empty
        // optional. The checks below use the same form.
        if (!json_is_array(anims)) return r.fail("\"animations\" is not an array"), std::nullopt;
        size_t i;
        json_t* a;
        json_array_foreach(anims, i, a) {
            if (!json_is_object(a)) return r.fail("an animation is not an object"), std::nullopt;
            TimelineAnimation anim;
            json_t* name = json_object_get(a, "name");
            // An empty name is refused because currentAnimation uses it to say that nothing has
            // been played.
            if (!json_is_string(name) || json_string_length(name) == 0)
                return r.fail("an animation has no name"), std::nullopt;
            anim.name = json_string_value(name);
            std::string where = "animation \"" + anim.name + "\"";
            // Reader accepts a missing member, which would leave the bounds at 0 unnoticed, so
            // presence is checked here first.
            if (!json_is_integer(json_object_get(a, "start")) || !json_is_integer(json_object_get(a, "end")))
                return r.fail(where + ": start and end must be whole frames"), std::nullopt;
            if (!r.integer(a, "start", anim.start, where) || !r.integer(a, "end", anim.end, where))
                return std::nullopt;
            // Both ends are inclusive and may be equal, which makes an animation of a single
            // frame.
            if (anim.start < 0 || anim.end > data.duration || anim.start > anim.end)
                return r.fail(where + ": frames " + std::to_string(anim.start) + ".." + std::to_string(anim.end) +
                              " are outside 0.." + std::to_string(data.duration)),
                       std::nullopt;
            // Timeline::play takes the first match, so a second animation of the same name could
            // never be reached.
            for (const auto& other : data.animations)
                if (other.name == anim.name) return r.fail(where + " is defined twice"), std::nullopt;
            data.animations.push_back(std::move(anim));
        }
    }

    if (json_t* tracks = json_object_get(top, "tracks")) {
        if (!json_is_array(tracks)) return r.fail("\"tracks\" is not an array"), std::nullopt;
        size_t i;
        json_t* t;
        json_array_foreach(tracks, i, t) {
            if (!json_is_object(t)) return r.fail("a track is not an object"), std::nullopt;
            TimelineTrack track;
            std::string property;
            if (!r.string(t, "node", track.node, "track") || !r.string(t, "property", property, "track"))
                return std::nullopt;
            std::string where = "track " + track.node + "." + property;
            // Checked against the parsed tree, so a misspelled node rejects the file instead of
            // giving a track that silently does nothing.
            if (!resolveDesc(data.root, track.node))
                return r.fail("a track names no node: \"" + track.node + "\""), std::nullopt;
            if (!parseProperty(property, track.property))
                return r.fail(where + ": unknown property \"" + property + "\""), std::nullopt;
            json_t* keys = json_object_get(t, "keys");
            // At least one key is required because Timeline::apply reads the first key without
            // checking.
            if (!json_is_array(keys) || json_array_size(keys) == 0)
                return r.fail(where + ": no keys"), std::nullopt;
            size_t k;
            json_t* key;
            json_array_foreach(keys, k, key) {
                if (!json_is_object(key)) return r.fail(where + ": a key is not an object"), std::nullopt;
                TimelineKey tk;
                // Both members are mandatory, while Reader would let them default to 0. Unlike
                // animation bounds, a key's frame may be fractional.
                if (!json_is_number(json_object_get(key, "frame")) || !json_is_number(json_object_get(key, "value")))
                    return r.fail(where + ": a key needs a frame and a value"), std::nullopt;
                float value = 0;
                if (!r.number(key, "frame", tk.frame, where) || !r.number(key, "value", value, where))
                    return std::nullopt;
                tk.value = value;
                std::string ease;
                if (!r.string(key, "ease", ease, where)) return std::nullopt;
                // A key without an ease stays linear.
                if (!ease.empty() && !parseEase(ease, tk.ease))
                    return r.fail(where + ": unknown ease \"" + ease + "\""), std::nullopt;
                // valueAt uses a binary search, which needs ascending frames. Equal frames are
                // allowed and make a jump: between other keys, the later of the two counts from
                // that frame on.
                if (!track.keys.empty() && tk.frame < track.keys.back().frame)
                    return r.fail(where + ": keys out of order at frame " + std::to_string(tk.frame)),
                           std::nullopt;
                track.keys.push_back(tk);
            }
            data.tracks.push_back(std::move(track));
        }
    }
    return data;
}

// ---- building

Node* buildTimelineTree(Engine& engine, const TimelineNodeDesc& d) {
    Node* node = nullptr;
    if (d.type == "node") {
        node = Node::create(engine);
        // Width and height are used for plain nodes only; the other types ignore them.
        node->setContentSize({d.w, d.h});
    } else if (d.type == "sprite") {
        node = d.image.empty() ? Sprite::createEmpty(engine) : Sprite::create(engine, d.image);
    } else if (d.type == "label") {
        node = Label::create(engine, d.text, d.font, d.fontSize);
    } else if (d.type == "particles") {
        node = ParticleSystem::create(engine, d.file);
    }
    if (!node) return nullptr;
    node->setName(d.name);
    node->setPosition(d.x, d.y);
    // Read from the new node, so its own anchor fills in whichever axis the file left out.
    Vec2 a = node->anchor();
    node->setAnchor({d.ax.value_or(a.x), d.ay.value_or(a.y)});
    node->setScale(d.sx, d.sy);
    node->setRotation(d.rot);
    // Clamped before the cast, since a value outside 0 to 255 does not fit the byte: 300 becomes
    // 255.
    node->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(d.opacity, 0.0f, 255.0f))));
    node->setVisible(d.visible);
    for (const auto& c : d.children) {
        Node* child = buildTimelineTree(engine, c);
        // A child that could not be built is left out together with its subtree, and its siblings
        // still go in. The z of the topmost description is not used here, as its node has no
        // parent yet.
        if (child) node->addChild(child, c.z);
    }
    return node;
}

// ---- playing

Timeline::Timeline(TimelineData data, Node* root) : data_(std::move(data)) {
    // bound_ runs parallel to data_.tracks, and apply indexes both with the same number. A track
    // whose node is not found still gets an empty entry to keep them aligned.
    bound_.reserve(data_.tracks.size());
    for (const auto& t : data_.tracks) bound_.emplace_back(resolveNode(root, t.node));
}

Timeline* Timeline::create(TimelineData data, Node* root) {
    auto* t = new Timeline(std::move(data), root);
    // The caller gets no ownership and must retain the timeline to keep it beyond the autorelease.
    t->autorelease();
    return t;
}

void Timeline::start(Node* target) {
    Action::start(target);
    // Run on its tree, the timeline shows where it stands: frame 0 (the rest state) at first.
    apply(frame_);
}

double Timeline::advance(double dt) {
    if (!playing_) return -1;
    elapsed_ += dt;
    // In seconds: frames 10 to 40 at 60 fps last 0.5, and 0.25 seconds in, the frame is 10 + 0.25
    // * 60 = 25.
    const double length = (current_.end - current_.start) / data_.fps;
    if (elapsed_ >= length - kTimeEpsilon) {
        // A single-frame animation has length 0 and ends even when looping, which also keeps fmod
        // from a zero divisor.
        if (loop_ && length > 0) {
            // Carries the overshoot into the next round: with a length of 0.5, an elapsed 0.6
            // continues at 0.1. A remainder within the epsilon of the end counts as the start.
            elapsed_ = std::fmod(elapsed_, length);
            if (elapsed_ > length - kTimeEpsilon) elapsed_ = 0;
            frame_ = current_.start + elapsed_ * data_.fps;
        } else {
            // Set to the exact end frame, so a long step does not overshoot the animation.
            frame_ = current_.end;
            playing_ = false;
        }
        apply(frame_);
        if (!playing_ && onFinished_) {
            // The callback may drop the last other reference to this timeline, so one is held
            // until it returns. All state is settled before the call, which lets the callback
            // start another animation with play.
            RefPtr<Timeline> keep(this);
            onFinished_(current_.name);
        }
        return -1;
    }
    frame_ = current_.start + elapsed_ * data_.fps;
    apply(frame_);
    return -1;
}

bool Timeline::hasAnimation(std::string_view name) const {
    return std::any_of(data_.animations.begin(), data_.animations.end(),
                       [&](const TimelineAnimation& a) { return a.name == name; });
}

bool Timeline::play(std::string_view name, bool loop) {
    for (const auto& a : data_.animations) {
        if (a.name != name) continue;
        current_ = a;
        elapsed_ = 0;
        frame_ = a.start;
        loop_ = loop;
        playing_ = true;
        // Shows the start frame at once instead of waiting for the next advance. An unknown name
        // changes nothing, so whatever was playing goes on.
        apply(frame_);
        return true;
    }
    log("timeline has no animation \"%.*s\"", static_cast<int>(name.size()), name.data());
    return false;
}

void Timeline::gotoFrameAndPause(double frame) {
    playing_ = false;
    // Limited to the file's duration, not to the range of the current animation.
    frame_ = std::clamp(frame, 0.0, static_cast<double>(data_.duration));
    apply(frame_);
}

void Timeline::apply(double frame) {
    for (size_t i = 0; i < data_.tracks.size(); ++i) {
        Node* n = bound_[i].get();
        // The references are weak, so a node destroyed since binding just drops its track.
        if (!n) continue;
        const TimelineTrack& t = data_.tracks[i];
        float v = t.valueAt(frame);
        switch (t.property) {
            case TimelineProperty::X: n->setPositionX(v); break;
            case TimelineProperty::Y: n->setPositionY(v); break;
            case TimelineProperty::ScaleX: n->setScaleX(v); break;
            case TimelineProperty::ScaleY: n->setScaleY(v); break;
            case TimelineProperty::Rotation: n->setRotation(v); break;
            case TimelineProperty::Opacity:
                n->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
                break;
            case TimelineProperty::Visible: {
                // Held, never blended: the last key at or before the frame decides.
                float held = t.keys.front().value;
                // Runs through all keys without stopping; as they are ordered, the last match
                // wins, also among keys on the same frame. Before the first key, that key's value
                // holds.
                for (const auto& k : t.keys)
                    if (k.frame <= frame) held = k.value;
                n->setVisible(held >= 0.5f);
                break;
            }
        }
    }
}

LoadedTimeline loadTimeline(Engine& e, std::string_view file) {
    auto text = e.files().read(file);
    if (!text) return {};  // reported missing by the file system
    std::string error;
    auto data = parseTimeline(*text, error);
    if (!data) {
        log("timeline file %.*s rejected: %s", static_cast<int>(file.size()), file.data(), error.c_str());
        return {};
    }
    // Must come before the data is moved into the timeline below, as the tree is built from it.
    Node* root = buildTimelineTree(e, data->root);
    if (!root) {
        log("timeline file %.*s rejected: its tree cannot be built", static_cast<int>(file.size()), file.data());
        return {};
    }
    LoadedTimeline out;
    out.root = root;
    out.timeline = Timeline::create(std::move(*data), root);
    // Until it is run on the tree the file's rest state already shows.
    out.timeline->gotoFrameAndPause(0);
    return out;
}

}  // namespace engine
