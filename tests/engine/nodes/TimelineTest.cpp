// Timeline files: parsing (good and malformed), the tree they build, the rest state and
// playing named animations on the virtual clock.

#include <gmock/gmock.h>

#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Timeline.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// An exit-panel-like file: the panel rests out of sight at y = 1500 and slides in to 480
// over frames 0..20 ("exitIn", at 60 fps: 1/3 s), fading its "no" button in on the way.
const char* kPanel = R"({
  "format": "sparkle-timeline", "version": 1, "fps": 60, "duration": 90,
  "root": { "name": "root", "type": "node", "w": 640, "h": 960, "children": [
    { "name": "text", "type": "sprite", "image": "arrow.png", "x": 320, "y": 1500, "z": 2,
      "children": [
        { "name": "yes", "type": "sprite", "image": "white.png", "x": 10, "y": 8, "ax": 0, "ay": 0 },
        { "name": "no", "type": "sprite", "image": "white.png", "x": 50, "y": 8, "opacity": 0 },
        { "name": "cross", "type": "node", "w": 10, "h": 12 } ] },
    { "name": "ad", "type": "node", "x": 5, "visible": false, "children": [
        { "name": "cross", "type": "node", "w": 20, "h": 20, "sx": 2 } ] },
    { "name": "caption", "type": "label", "text": "Bye", "font": "absent.ttf", "fontSize": 20 },
    { "name": "sparks", "type": "particles", "file": "absent.plist" } ] },
  "animations": [ { "name": "exitIn", "start": 0, "end": 20 }, { "name": "exitOut", "start": 30, "end": 50 } ],
  "tracks": [
    { "node": "text", "property": "y", "keys": [ { "frame": 0, "value": 1500 },
        { "frame": 20, "value": 480 }, { "frame": 30, "value": 480 }, { "frame": 50, "value": 1500, "ease": "easeIn" } ] },
    { "node": "no", "property": "opacity", "keys": [ { "frame": 0, "value": 0 }, { "frame": 20, "value": 255 } ] },
    { "node": "ad/cross", "property": "rot", "keys": [ { "frame": 0, "value": 0 }, { "frame": 20, "value": 90, "ease": "hold" } ] },
    { "node": "ad", "property": "visible", "keys": [ { "frame": 0, "value": 0 }, { "frame": 10, "value": 1 } ] }
  ]
})";

// Feeds one small panel file through the loader and plays it on the stepped clock, then feeds
// broken variants of the same text to the parser. The file is written as an asset before each
// test, and loadPanel() builds its tree, puts it in the scene and runs the timeline as an action
// on the root. That action rests at frame 0 until play() names an animation, after which step()
// moves it at two timeline frames (60 fps) per engine step (30 fps). The last test needs none of
// this and checks how a single track works out its values.
class Timelines : public NodesFixture {
protected:
    void SetUp() override {
        // The engine and addAsset() come from the base fixture, so its set-up goes first.
        NodesFixture::SetUp();
        addAsset("panel.csb", kPanel);
    }
    // Loads the panel, runs its timeline on it and adds it to the scene.
    LoadedTimeline loadPanel() {
        LoadedTimeline t = loadTimeline(engine(), "panel.csb");
        // After a failed load both pointers are null. The result is still returned, so the
        // caller's ASSERT_TRUE stops the test.
        if (t) {
            scene()->addChild(t.root);
            // The action belongs on the root because tracks name their nodes by paths below it,
            // such as "ad/cross".
            t.root->runAction(t.timeline);
        }
        return t;
    }
};

TEST_F(Timelines, BuildTheTreeWithNamedNodesOfEachType) {
    LoadedTimeline t = loadPanel();
    ASSERT_TRUE(t);
    Node* text = t.root->findByName("text");
    // An ASSERT, because the lines below go through the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->typeName(), "Sprite");
    EXPECT_EQ(text->contentSize(), Size(64, 32));
    // The file gives neither "text" nor the root an anchor: a sprite then gets its centre, a plain
    // node its lower left corner.
    EXPECT_EQ(text->anchor(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(text->localZ(), 2);
    Node* yes = text->findByName("yes");
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->anchor(), Vec2(0, 0));
    EXPECT_EQ(yes->position(), Vec2(10, 8));
    EXPECT_EQ(t.root->contentSize(), Size(640, 960));
    EXPECT_EQ(t.root->anchor(), Vec2(0, 0));
    // Names may repeat in different branches; lookups start where the caller asks.
    EXPECT_EQ(t.root->findByName("ad")->findByName("cross")->contentSize(), Size(20, 20));
    // Same name, other branch: this one is the 10 x 12 node below "text", not the 20 x 20 one
    // below "ad".
    EXPECT_EQ(text->findByName("cross")->contentSize(), Size(10, 12));
    EXPECT_STREQ(t.root->findByName("caption")->typeName(), "Label");
    // The label's font and the particle file do not exist, yet both nodes are built and the label
    // keeps its text.
    EXPECT_EQ(t.root->findByName("caption")->displayedText(), "Bye");
    EXPECT_STREQ(t.root->findByName("sparks")->typeName(), "ParticleSystem");
    EXPECT_TRUE(t.timeline->hasAnimation("exitIn"));
    EXPECT_TRUE(t.timeline->hasAnimation("exitOut"));
    EXPECT_FALSE(t.timeline->play("nope"));
}

TEST_F(Timelines, RestAtFrameZeroUntilAnAnimationPlays) {
    LoadedTimeline t = loadPanel();
    ASSERT_TRUE(t);
    Node* text = t.root->findByName("text");
    // Ten steps are 1/3 s, long enough for "exitIn" to run to its end if it had started by itself.
    step(10);
    EXPECT_FALSE(t.timeline->isPlaying());
    EXPECT_EQ(t.timeline->currentFrame(), 0);
    EXPECT_FLOAT_EQ(text->position().y, 1500);
    EXPECT_EQ(text->findByName("no")->opacity(), 0);
    EXPECT_FALSE(t.root->findByName("ad")->isVisible());
}

TEST_F(Timelines, AnimationEndsOnItsEndFrameAtTheRightTime) {
    LoadedTimeline t = loadPanel();
    ASSERT_TRUE(t);
    Node* text = t.root->findByName("text");
    Node* no = text->findByName("no");
    Node* adCross = t.root->findByName("ad")->findByName("cross");
    std::vector<std::string> finished;
    // The list is captured by reference and filled during step(), so it has to live as long as the
    // steps below.
    t.timeline->setOnFinished([&](const std::string& name) { finished.push_back(name); });
    ASSERT_TRUE(t.timeline->play("exitIn"));

    // 20 frames at 60 fps = 1/3 s = 10 frames at 30 fps; half-way after 5.
    step(5);
    EXPECT_TRUE(t.timeline->isPlaying());
    // Five steps of 1/30 s at 60 fps are 10 of the 20 frames, so y is half-way from 1500 to 480,
    // at 990.
    EXPECT_NEAR(t.timeline->currentFrame(), 10, 1e-6);
    EXPECT_NEAR(text->position().y, (1500 + 480) / 2.0f, 1e-3);
    EXPECT_TRUE(t.root->findByName("ad")->isVisible());  // held value from frame 10
    EXPECT_FLOAT_EQ(adCross->rotation(), 0);             // "hold" keeps the earlier value
    // Nine steps in all reach frame 18, so the animation must still be running and nothing may
    // have been reported yet.
    step(4);
    EXPECT_TRUE(t.timeline->isPlaying());
    EXPECT_TRUE(finished.empty());
    step(1);
    EXPECT_FALSE(t.timeline->isPlaying());
    // Compared exactly: the animation lands on its end frame itself, not on a sum of steps that
    // comes close to it.
    EXPECT_EQ(t.timeline->currentFrame(), 20);
    EXPECT_FLOAT_EQ(text->position().y, 480);
    EXPECT_EQ(no->opacity(), 255);
    // A "hold" key takes effect at its own frame, so the rotation jumps from 0 to 90 at frame 20.
    EXPECT_FLOAT_EQ(adCross->rotation(), 90);
    EXPECT_THAT(finished, ::testing::ElementsAre("exitIn"));
    // Thirty more steps would be 60 timeline frames, enough to run through "exitOut" (30..50) if
    // playing went on past the end.
    step(30);
    EXPECT_FLOAT_EQ(text->position().y, 480);  // stays on the end frame

    // The second animation starts from its own first frame and eases in.
    ASSERT_TRUE(t.timeline->play("exitOut"));
    // The keys at frames 20 and 30 both say 480, so going from one animation to the other makes no
    // jump.
    EXPECT_FLOAT_EQ(text->position().y, 480);
    step(5);
    // Frame 40 is half-way from 30 to 50. Ease-in squares the 0.5 to 0.25, which gives 480 + 1020
    // * 0.25 = 735.
    EXPECT_NEAR(text->position().y, 480 + (1500 - 480) * 0.25f, 1e-2);
    step(5);
    EXPECT_FLOAT_EQ(text->position().y, 1500);
    // The name of the last animation stays readable after it has ended.
    EXPECT_EQ(t.timeline->currentAnimation(), "exitOut");
}

TEST_F(Timelines, MalformedFilesAreRejectedNamingTheFileAndTheReason) {
    // Returns an edited copy with the first match of `what` replaced. If the panel text changes
    // and an edit no longer matches, the check fails and replace() throws at npos, so a case
    // cannot go on with the unbroken file.
    auto with = [](std::string from, const std::string& what, const std::string& by) {
        size_t at = from.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return from.replace(at, what.size(), by);
    };
    const std::string good = kPanel;
    // Nearly every case is the good file with a single edit, so the reason can be traced to that
    // edit. The limits come from the panel: 91 is one past its duration of 90, and a start of 60
    // lies after that animation's end of 50.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"bad JSON", good.substr(0, good.size() / 2), "bad JSON"},
        {"not an object", "[1, 2]", "not an object"},
        {"wrong format tag", with(good, "sparkle-timeline", "sparkle-particles"), "format"},
        {"no format tag", with(good, "\"format\": \"sparkle-timeline\",", ""), "format"},
        {"newer version", with(good, "\"version\": 1", "\"version\": 2"), "version"},
        {"zero fps", with(good, "\"fps\": 60", "\"fps\": 0"), "fps"},
        {"track naming no node", with(good, "\"node\": \"no\"", "\"node\": \"maybe\""), "names no node"},
        {"track path naming no node", with(good, "ad/cross", "text/cross/deeper"), "names no node"},
        {"animation past the end", with(good, "\"end\": 50", "\"end\": 91"), "outside 0..90"},
        {"animation backwards", with(good, "\"start\": 30", "\"start\": 60"), "outside"},
        {"duplicate animation", with(good, "exitOut", "exitIn"), "twice"},
        {"keys out of order", with(good, "{ \"frame\": 30, \"value\": 480 }", "{ \"frame\": 10, \"value\": 480 }"),
         "out of order"},
        {"unknown property", with(good, "\"property\": \"rot\"", "\"property\": \"spin\""), "unknown property"},
        {"unknown node type", with(good, "\"type\": \"label\"", "\"type\": \"button\""), "unknown type"},
        {"number as text", with(good, "\"x\": 320", "\"x\": \"320\""), "not a number"},
        {"node without a name", with(good, "\"name\": \"yes\", ", ""), "no name"},
        {"no root", with(good, "\"root\"", "\"tree\""), "no root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so a reason left by an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(parseTimeline(c.text, error));
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
    // Through the loader: logged with the file's name and reason, and nothing is built.
    LogCapture logs;
    // Row 6 is the track that names the node "maybe", which the log check below looks for. Adding
    // a row before it means changing this index.
    addAsset("broken.csb", cases[6].text);
    LoadedTimeline t = loadTimeline(engine(), "broken.csb");
    EXPECT_FALSE(t);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(t.timeline, nullptr);
    EXPECT_THAT(logs.lines(), ::testing::Contains(::testing::AllOf(HasSubstr("broken.csb"), HasSubstr("maybe"))));
    // A missing file is the file system's missing report.
    EXPECT_FALSE(loadTimeline(engine(), "absent.csb"));
    EXPECT_EQ(trace().capturedOfKind("missing").size() > 0, true);
}

TEST(TimelineTrackValues, InterpolateByTheLaterKeysEase) {
    // Each ease shapes the stretch that ends at its key, so the first key's ease has no stretch to
    // shape.
    TimelineTrack t;
    t.keys = {{0, 0, TimelineEase::Linear}, {10, 100, TimelineEase::EaseIn}, {20, 0, TimelineEase::EaseOut},
              {30, 50, TimelineEase::EaseInOut}, {40, 80, TimelineEase::Hold}};
    // Between frames 10 and 20 the value falls from 100 to 0: at 15 ease-out has covered 0.75 of
    // the way, which leaves 25. At 22.5, a quarter into ease-in-out, 2 * 0.25 * 0.25 = 0.125 of 50
    // is 6.25. Hold gives 50 right up to 39.9 and 80 at 40. Before the first key and after the
    // last one the nearest key's value stands.
    struct Case {
        double frame;
        float value;
    } cases[] = {{-5, 0},  {0, 0},    {5, 25},    {10, 100}, {15, 25}, {20, 0},
                 {22.5, 6.25f}, {25, 25}, {27.5, 43.75f}, {35, 50}, {39.9, 50}, {40, 80}, {99, 80}};
    for (const auto& c : cases) EXPECT_NEAR(t.valueAt(c.frame), c.value, 1e-4) << "frame " << c.frame;
}

}  // namespace
}  // namespace engine::testing
