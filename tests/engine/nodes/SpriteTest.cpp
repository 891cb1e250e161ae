// Sprites, sprite batches, image menu items, labels, the render caches and the renderer's
// filtering of items that leave no mark.

#include <gmock/gmock.h>

#include "engine/action/Action.h"
#include "engine/render/none/NullCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatch.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// Checks sprites, batches, menu items and labels mostly by the draw items that reach a recording
// canvas, so no pixels are compared. A test creates nodes through the engine and hangs them in the
// fixture's scene, and drawn() then renders the whole stage without advancing the clock. Pictures
// and fonts that cannot be found are checked through the captured trace, which missingEvents()
// searches by file name. Frame names come from a sheet list, so tests that use them load that list
// first.
class Sprites : public NodesFixture {
protected:
    // Draws the running scene into a recording canvas and returns what reached it.
    std::vector<DrawItem> drawn() {
        // A new canvas for each call keeps items of an earlier call out of the count, and
        // returning by value lets the list outlive the canvas.
        NullCanvas canvas(engine::EngineConfig{}.designSize, true);
        SceneRenderer renderer(canvas);
        renderer.render(engine().stage());
        return canvas.items();
    }
    // Matches the quoted key and the whole quoted value, so counting "absent.png" would not pick
    // up "nope/absent.png". The name goes into the pattern as it is, without escaping.
    size_t missingEvents(const std::string& file) {
        size_t n = 0;
        for (const auto& line : trace().capturedOfKind("missing"))
            if (line.find("\"file\":\"" + file + "\"") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(Sprites, TakeTheirSizeAndNameFromFilesAndFrames) {
    // The sprites are created while the table below is initialised, so the frame names must be
    // known before it.
    RenderServices::of(*engine_).frames().addFrameList("sheet.plist");
    std::string absolute = assetPath("white.png");
    struct Case {
        const char* what;
        // These sprites get no parent and nothing holds a reference to them. They stay usable
        // because the test takes no step, which is when the pool lets go of unkept nodes.
        Sprite* sprite;
        Size size;
        std::string image;
    } cases[] = {
        {"asset file", Sprite::create(engine(), "arrow.png"), {64, 32}, "arrow.png"},
        {"frame", Sprite::createWithFrameName(engine(), "b.png"), {24, 16}, "b.png"},
        {"absolute path", Sprite::create(engine(), absolute), {32, 32}, absolute},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sprite->contentSize(), c.size);
        EXPECT_EQ(c.sprite->imageName(), c.image);
        EXPECT_STREQ(c.sprite->typeName(), "Sprite");
        EXPECT_EQ(c.sprite->anchor(), Vec2(0.5f, 0.5f));
    }
    // The frame shows its own rectangle of the sheet.
    EXPECT_EQ(cases[1].sprite->frame()->rect(), (PixelRect{16, 0, 24, 16}));
}

TEST_F(Sprites, MissingPicturesGiveEmptySpritesAndAreReported) {
    Sprite* file = Sprite::create(engine(), "nope/absent.png");
    Sprite* frame = Sprite::createWithFrameName(engine(), "absent-frame.png");
    for (Sprite* s : {file, frame}) {
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(s->contentSize(), Size(0, 0));
        scene()->addChild(s);
    }
    EXPECT_EQ(missingEvents("nope/absent.png"), 1u);
    EXPECT_EQ(missingEvents("absent-frame.png"), 1u);
    // Both sprites hang in the scene, yet a sprite without a picture yields no draw item.
    EXPECT_TRUE(drawn().empty());
    // A picture replaced later gives the sprite its size.
    EXPECT_TRUE(file->setImageFile("white.png"));
    EXPECT_EQ(file->contentSize(), Size(32, 32));
    // One item, not two: the frame sprite is still empty.
    EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(Sprites, DrawWithTintCascadedOpacityAndTheirTransform) {
    Node* parent = Node::create(engine());
    parent->setOpacity(128);
    parent->setPosition(100, 50);
    scene()->addChild(parent);
    Sprite* s = Sprite::create(engine(), "arrow.png");
    s->setOpacity(128);
    s->setColor({10, 20, 30});
    s->setPosition(10, 10);
    parent->addChild(s);
    auto items = drawn();
    ASSERT_EQ(items.size(), 1u);
    // Opacity multiplies down the tree: 128/255 is about 0.502, and squared about 0.252. The tint
    // arrives as set, not darkened by the opacity.
    EXPECT_NEAR(items[0].opacity, (128 / 255.0f) * (128 / 255.0f), 1e-5f);
    EXPECT_EQ(items[0].tint, (Color3B{10, 20, 30}));
    // Local (0, 0) is the picture's bottom left: centre anchored at (110, 60).
    Vec2 corner = items[0].transform.apply({0, 0});
    // The parent at (100, 50) plus the child at (10, 10) puts the centre at (110, 60). Half of the
    // 64 x 32 picture is taken off, which leaves the corner at (78, 44).
    EXPECT_FLOAT_EQ(corner.x, 110 - 32);
    EXPECT_FLOAT_EQ(corner.y, 60 - 16);
}

TEST_F(Sprites, FrameAnimationsShowFilesAndFrames) {
    RenderServices::of(*engine_).frames().addFrameList("sheet.plist");
    Sprite* s = Sprite::createWithFrameName(engine(), "a.png");
    scene()->addChild(s);
    s->runAction(act::frames({ImageRef::frame("b.png"), ImageRef::file("white.png")}, 0.1));
    // A step is 1/30 s, so the first picture is up after one step. Three more make about 0.133 s,
    // past the 0.1 s given to the action, and the second is showing. The size follows the picture
    // each time.
    step(1);
    EXPECT_EQ(s->imageName(), "b.png");
    EXPECT_EQ(s->contentSize(), Size(24, 16));
    step(3);
    EXPECT_EQ(s->imageName(), "white.png");
    EXPECT_EQ(s->contentSize(), Size(32, 32));
}

TEST_F(Sprites, RendererDropsItemsThatLeaveNoMark) {
    // The picture is 64 x 32 and centred on its position. At x = 0 it spans -32..32 and still
    // shows, at x = -40 it spans -72..-8 and is dropped, and at y = 1000 its lower edge is at 984,
    // above the screen.
    struct Case {
        const char* what;
        std::function<void(Sprite*)> set;
        bool drawn;
    } cases[] = {
        {"on screen", [](Sprite*) {}, true},
        {"half off the left edge", [](Sprite* s) { s->setPosition(0, 480); }, true},
        {"wholly left of the screen", [](Sprite* s) { s->setPosition(-40, 480); }, false},
        {"wholly above the screen", [](Sprite* s) { s->setPosition(320, 1000); }, false},
        {"transparent", [](Sprite* s) { s->setOpacity(0); }, false},
        {"scaled to nothing", [](Sprite* s) { s->setScale(0); }, false},
        {"hidden", [](Sprite* s) { s->setVisible(false); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the sprite of the previous case would be drawn and counted too.
        scene()->removeAllChildren();
        Sprite* s = Sprite::create(engine(), "arrow.png");
        // Set before the case's own change, so a case that moves the sprite overrides it and the
        // others stay on screen.
        s->setPosition(320, 480);
        c.set(s);
        scene()->addChild(s);
        EXPECT_EQ(drawn().size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(Sprites, BatchHoldsSpritesOfItsSheet) {
    RenderServices::of(*engine_).frames().addFrameList("sheet.plist");
    SpriteBatch* batch = SpriteBatch::create(engine(), "sheet.png", 29);
    ASSERT_NE(batch->texture(), nullptr);
    EXPECT_EQ(batch->imageName(), "sheet.png");
    Sprite* a = Sprite::createWithFrameName(engine(), "a.png");
    a->setPosition(100, 100);
    batch->addChild(a);
    batch->addChild(Sprite::createWithFrameName(engine(), "b.png"));
    scene()->addChild(batch, 20);
    auto items = drawn();
    ASSERT_EQ(items.size(), 2u);
    // Compares pointers: the sheet behind the frames and the batch's own image must be one shared
    // texture, not two loads of the same file.
    EXPECT_EQ(items[0].texture.get(), batch->texture());
    EXPECT_EQ(items[1].texture.get(), batch->texture());
    // Re-ordering the batch (the coin dropping behind the basket) keeps its children.
    batch->setLocalZ(7);
    EXPECT_EQ(drawn().size(), 2u);
}

TEST_F(Sprites, ImageMenuItemsTakeTheNormalImagesSizeAndFire) {
    int fired = 0;
    MenuItem* item = menuItemWithImages(engine(), "arrow.png", "white.png", [&](MenuItem*) { ++fired; });
    item->setPosition(320, 480);
    EXPECT_EQ(item->contentSize(), Size(64, 32));
    EXPECT_EQ(item->imageName(), "arrow.png");
    scene()->addChild(Menu::create(engine(), {item}));
    // The item covers 288..352 by 464..496. The point x = 300 lies outside the 32 wide selected
    // picture, which would cover 304..336, so the release below counts only if the item keeps the
    // normal picture's size while pressed.
    engine().queueTouch(TouchPhase::Began, {300, 470});
    step(1);
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(item->selectedImage()->isVisible());
    EXPECT_FALSE(item->normalImage()->isVisible());
    engine().queueTouch(TouchPhase::Ended, {300, 470});
    step(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(Sprites, EmptyingTheTextureCacheKeepsTexturesInUse) {
    TextureCache& cache = RenderServices::of(*engine_).textures();
    Sprite* kept = Sprite::create(engine(), "arrow.png");
    // Being in the scene is what keeps this sprite, and with it its texture, in use over the step
    // below.
    scene()->addChild(kept);
    { RefPtr<Sprite> dropped(Sprite::create(engine(), "white.png")); }
    step(1);  // the pool lets go of the sprite that nobody kept
    // The cache holds on to the texture of the sprite that is gone until it is told to empty
    // itself.
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(RenderServices::of(*engine_).emptyTextureCache(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find("arrow.png"));
}

TEST_F(Sprites, LabelsRenderAgainWhenTheirTextChanges) {
    const std::string font = fixturesDir() + "/DejaVuSans-Bold.ttf";
    Label* label = Label::create(engine(), "Hello", font, 18, {}, TextHAlign::Left, TextVAlign::Top);
    EXPECT_STREQ(label->typeName(), "Label");
    EXPECT_EQ(label->displayedText(), "Hello");
    EXPECT_EQ(label->anchor(), Vec2(0.5f, 0.5f));
    // A copy, so that the size before the text change can still be compared after the label has
    // rendered again.
    Size hello = label->contentSize();
    EXPECT_GT(hello.width, 20);
    EXPECT_GT(hello.height, 10);
    scene()->addChild(label);

    label->setText("1234567890");
    EXPECT_EQ(label->displayedText(), "1234567890");
    EXPECT_EQ(label->contentSize(), hello);  // not rendered until drawn
    auto items = drawn();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_GT(label->contentSize().width, hello.width);
    // Drawn centred on its position with the new size in that same frame.
    Vec2 corner = items[0].transform.apply({0, 0});
    // The label was given no position, so its centre is at x = 0 and its left edge at minus half
    // its width. A transform built from the old, narrower size would put the corner too far right.
    EXPECT_NEAR(corner.x, -label->contentSize().width / 2, 0.01);

    // A missing font is reported; the label shows nothing.
    Label* none = Label::create(engine(), "x", "fonts/absent.ttf", 18);
    // Reported on creation already, since this label is not added to the scene or drawn.
    EXPECT_EQ(missingEvents("fonts/absent.ttf"), 1u);
    EXPECT_EQ(none->texture(), nullptr);
}

}  // namespace
}  // namespace engine::testing
