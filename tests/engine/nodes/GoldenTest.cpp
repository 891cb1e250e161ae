// Node drawing checked against committed pictures: each case builds a small tree, draws it
// with the software canvas and with the GL ES canvas (in an offscreen context), and compares
// the frame with tests/fixtures/nodes/<name>.png, which the software canvas drew.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

// The parameter: whether the GL ES canvas draws (else the software one).
class Golden : public NodesFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        NodesFixture::SetUp();
        std::string why;
        if (GetParam() && !gl_.open(640, 960, &why)) GTEST_SKIP() << "no GL ES context: " << why;
    }
    void TearDown() override {
        if (gles_) gles_->release();
        NodesFixture::TearDown();
    }
    // The canvas of this run (made once per test).
    Canvas& canvas() {
        if (!canvas_) canvas_ = engine::makeCanvas(GetParam(), EngineConfig{}.designSize, &gles_);
        return *canvas_;
    }
    // On the GL canvas, rounding and outlines placed a fraction of a pixel apart may move a
    // few channels beyond the software tolerance: at most this share of them, by up to 24.
    void expectDrawn(const std::string& name, int tolerance) {
        if (GetParam())
            expectGolden(*canvas().framebuffer(), name, std::max(tolerance, 24), 0.002);
        else
            expectGolden(*canvas().framebuffer(), name, tolerance);
    }

    // A full-screen backdrop so that blending shows against a known colour.
    Sprite* backdrop(Node* parent, Color3B c) {
        Sprite* s = Sprite::create(engine(), "white.png");
        s->setAnchor({0, 0});
        s->setScale(20, 30);
        s->setColor(c);
        parent->addChild(s, -10);
        return s;
    }
    std::string font() const { return fixturesDir() + "/DejaVuSans-Bold.ttf"; }

private:
    GlesOffscreenContext gl_;
    std::unique_ptr<Canvas> canvas_;
    GlesCanvas* gles_ = nullptr;
};

std::string canvasName(const ::testing::TestParamInfo<bool>& param) { return param.param ? "gles" : "software"; }
INSTANTIATE_TEST_SUITE_P(BothCanvases, Golden, ::testing::Bool(), canvasName);

struct GoldenCase {
    const char* name;
    int tolerance;
    // Builds the tree in the running scene and advances time as it needs.
    std::function<void(Scene*)> build;
};

TEST_P(Golden, NodesDrawAsTheCommittedPictures) {
    const std::vector<GoldenCase> cases = {
        {"sprite_rotated_scaled", 2,
         [](Scene* scene) {
             // Turned 30 degrees clockwise about its centre, twice as wide and 1.5 times as high.
             Sprite* s = Sprite::create(scene->engine(), "arrow.png");
             s->setPosition(320, 480);
             s->setRotation(30);
             s->setScale(2, 1.5f);
             scene->addChild(s);
             // The same picture untouched, bottom left, as a reference.
             Sprite* plain = Sprite::create(scene->engine(), "arrow.png");
             plain->setAnchor({0, 0});
             plain->setPosition(20, 20);
             scene->addChild(plain);
         }},
        {"opacity_cascade", 2,
         [this](Scene* scene) {
             backdrop(scene, {0, 0, 120});
             // Left: a child of a half-transparent parent. Right: the same at full opacity.
             Node* parent = Node::create(engine());
             parent->setOpacity(128);
             scene->addChild(parent);
             Sprite* child = Sprite::create(engine(), "white.png");
             child->setPosition(200, 480);
             child->setScale(4);
             parent->addChild(child);
             Sprite* grandchild = Sprite::create(engine(), "arrow.png");
             grandchild->setPosition(16, -20);
             grandchild->setScale(0.5f);
             child->addChild(grandchild);
             Sprite* full = Sprite::create(engine(), "white.png");
             full->setPosition(440, 480);
             full->setScale(4);
             scene->addChild(full);
         }},
        {"tint", 2,
         [](Scene* scene) {
             Sprite* orange = Sprite::create(scene->engine(), "white.png");
             orange->setPosition(200, 600);
             orange->setScale(4);
             orange->setColor({255, 128, 0});
             scene->addChild(orange);
             Sprite* bluish = Sprite::create(scene->engine(), "arrow.png");
             bluish->setPosition(440, 600);
             bluish->setScale(2);
             bluish->setColor({128, 128, 255});
             scene->addChild(bluish);
             Sprite* plain = Sprite::create(scene->engine(), "arrow.png");
             plain->setPosition(440, 360);
             plain->setScale(2);
             scene->addChild(plain);
         }},
        {"additive_particles", 4,  // float sums differ by a unit between builds
         [this](Scene* scene) {
             backdrop(scene, {20, 20, 60});
             engine().random().reseed(42);
             ParticleSystem* burst = ParticleSystem::createBurst(engine(), 150);
             burst->setTexture("dot.png");
             burst->setLife(2);
             burst->setLifeVariance(0);
             burst->setSpeed(120);
             burst->setSpeedVariance(60);
             burst->setStartSize(24);
             burst->setStartSizeVariance(8);
             burst->setStartColor({1, 0.4f, 0.1f, 1});
             burst->setStartColorVariance({0, 0, 0, 0});
             burst->setEndColor({0.2f, 0.2f, 1, 1});
             burst->setEndColorVariance({0, 0, 0, 0});
             scene->addChild(burst);
             step(20);  // 2/3 s: the burst is over, the cloud spreads and changes colour
         }},
        {"labels", 8,
         [this](Scene* scene) {
             Label* title = Label::create(engine(), "Sparkle 123", font(), 48);
             title->setPosition(320, 700);
             title->setTextColor({255, 220, 40, 255});
             scene->addChild(title);
             Label* box = Label::create(engine(), "left top\nin a box", font(), 28, {300, 120}, TextHAlign::Left,
                                        TextVAlign::Top);
             box->setPosition(320, 400);
             scene->addChild(box);
             Sprite* frame = Sprite::create(engine(), "white.png");  // marks the box behind the text
             frame->setPosition(320, 400);
             frame->setScale(300 / 32.0f, 120 / 32.0f);
             frame->setColor({60, 60, 60});
             scene->addChild(frame, -1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene()->removeAllChildren();
        c.build(scene());
        SceneRenderer renderer(canvas());
        renderer.render(engine().stage());
        expectDrawn(c.name, c.tolerance);
    }
}

// A fade through black lasting 0.8 s, a quarter of the way (outgoing scene, half dark) and
// three quarters (incoming scene, half dark).
TEST_P(Golden, TransitionHalfWayFadesThroughBlack) {
    auto fill = [&](Scene* s, Color3B c) {
        Sprite* sprite = Sprite::create(engine(), "white.png");
        sprite->setAnchor({0, 0});
        sprite->setScale(20, 30);
        sprite->setColor(c);
        s->addChild(sprite);
    };
    fill(scene(), {240, 40, 40});
    Scene* next = Scene::create(engine());
    fill(next, {40, 240, 40});
    engine().stage().replace(next, 0.8);
    SceneRenderer renderer(canvas());

    step(6);  // 0.2 s
    EXPECT_EQ(engine().stage().sceneToDraw(), scene());
    EXPECT_NEAR(engine().stage().fadeAmount(), 0.5f, 1e-4f);
    renderer.render(engine().stage());
    expectDrawn("fade_out_half", 2);

    step(12);  // 0.6 s
    EXPECT_EQ(engine().stage().sceneToDraw(), next);
    EXPECT_NEAR(engine().stage().fadeAmount(), 0.5f, 1e-4f);
    renderer.render(engine().stage());
    expectDrawn("fade_in_half", 2);
}

}  // namespace
}  // namespace engine::testing
