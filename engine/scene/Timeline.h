#pragma once
// Timeline files: a node tree with one timeline of keyframes over it, and named animations
// that are frame ranges of that timeline. Loading builds the tree (plain nodes, sprites,
// labels, particle systems) and a Timeline action; run the action on the tree's root and it
// rests at frame 0 until an animation is played by name.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/action/Action.h"
#include "engine/core/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class Engine;

// ---- the file's content, as parsed

struct TimelineNodeDesc {
    std::string name;
    std::string type = "node";  // "node", "sprite", "label", "particles"
    std::string image, text, font, file;
    float fontSize = 18;
    float x = 0, y = 0;
    std::optional<float> ax, ay;
    float sx = 1, sy = 1, rot = 0;
    float opacity = 255;
    bool visible = true;
    int z = 0;
    float w = 0, h = 0;
    std::vector<TimelineNodeDesc> children;
};

enum class TimelineProperty { X, Y, ScaleX, ScaleY, Rotation, Opacity, Visible };
enum class TimelineEase { Linear, Hold, EaseIn, EaseOut, EaseInOut };

struct TimelineKey {
    double frame = 0;
    float value = 0;
    TimelineEase ease = TimelineEase::Linear;  // how the value gets here from the previous key
};

struct TimelineTrack {
    std::string node;  // a node name, or a '/'-separated path of names below the root
    TimelineProperty property = TimelineProperty::X;
    std::vector<TimelineKey> keys;

    // The value at a frame (before the first key its value, after the last key its value).
    float valueAt(double frame) const;
};

struct TimelineAnimation {
    std::string name;
    int start = 0, end = 0;
};

struct TimelineData {
    double fps = 60;
    int duration = 0;
    TimelineNodeDesc root;
    std::vector<TimelineAnimation> animations;
    std::vector<TimelineTrack> tracks;
};

// Parses timeline-file text. On failure returns nothing and says why in `error`.
std::optional<TimelineData> parseTimeline(std::string_view text, std::string& error);

// ---- playing

class Timeline : public Action {
public:
    // A timeline over the tree under `root`; tracks find their nodes by name there.
    static Timeline* create(TimelineData data, Node* root);

    void start(Node* target) override;
    // Never finishes by itself: it keeps the tree's state and waits for the next animation.
    double advance(double dt) override;

    // Plays an animation by name from its start frame to its end frame at the file's rate and
    // stops on the end frame (or starts over, when looping). False for an unknown name.
    bool play(std::string_view name, bool loop = false);
    // Shows one frame and stops there.
    void gotoFrameAndPause(double frame);
    bool isPlaying() const { return playing_; }
    double currentFrame() const { return frame_; }
    // The animation playing or last played (empty before the first).
    const std::string& currentAnimation() const { return current_.name; }
    bool hasAnimation(std::string_view name) const;
    const std::vector<TimelineAnimation>& animations() const { return data_.animations; }
    double fps() const { return data_.fps; }
    int duration() const { return data_.duration; }
    // Called with the animation's name when a non-looping animation reaches its end.
    void setOnFinished(std::function<void(const std::string&)> fn) { onFinished_ = std::move(fn); }

private:
    Timeline(TimelineData data, Node* root);
    void apply(double frame);

    TimelineData data_;
    std::vector<WeakRef<Node>> bound_;  // the node of each track
    TimelineAnimation current_;
    double frame_ = 0;
    double elapsed_ = 0;
    bool playing_ = false;
    bool loop_ = false;
    std::function<void(const std::string&)> onFinished_;
};

// A loaded timeline file: the tree's root and the timeline over it (both autoreleased),
// or both nullptr when the file was missing or malformed.
struct LoadedTimeline {
    Node* root = nullptr;
    Timeline* timeline = nullptr;
    explicit operator bool() const { return root != nullptr; }
};

// Loads a timeline file (an asset name). A malformed file is rejected with a logged error
// naming the file and the reason.
LoadedTimeline loadTimeline(Engine& engine, std::string_view file);

// Builds the node tree a parsed file describes, of `engine` (nullptr for an unknown node type).
Node* buildTimelineTree(Engine& engine, const TimelineNodeDesc& desc);

}  // namespace engine
