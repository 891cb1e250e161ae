// Particle files and the particle simulation.

#include <gmock/gmock.h>

#include "engine/render/none/NullCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SceneRenderer.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// Wrats the given keys in the smallest property list around one root dict. An empty body leaves an
// empty dict, which is how the defaults are read below.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// Gives the simulation tests an engine, a scene and the generated pictures. The ParticleFile tests
// do without it, since parseParticleConfig works on text alone.
class Particles : public NodesFixture {};

// Numbers may be written as integer or real: speedVariance comes as an integer and is read into a
// float. The unknown key somethingElse must not make the parse fail.
TEST(ParticleFile, ReadsEveryKeyAndKeepsColoursAsGiven) {
    std::string error;
    auto c = parseParticleConfig(plist(R"(
        <key>format</key><string>sparkle-particles</string><key>version</key><integer>1</integer>
        <key>maxParticles</key><integer>250</integer><key>duration</key><real>0.5</real>
        <key>emissionRate</key><real>40</real>
        <key>angle</key><real>45</real><key>angleVariance</key><real>10</real>
        <key>speed</key><real>150</real><key>speedVariance</key><integer>20</integer>
        <key>gravity</key><array><real>1.5</real><real>-30</real></array>
        <key>radialAccel</key><real>-460</real><key>radialAccelVariance</key><real>740</real>
        <key>tangentialAccel</key><real>-5</real><key>tangentialAccelVariance</key><real>2</real>
        <key>life</key><real>0.5</real><key>lifeVariance</key><real>0.25</real>
        <key>startSize</key><real>70</real><key>startSizeVariance</key><real>30</real>
        <key>endSize</key><real>50</real><key>endSizeVariance</key><real>3</real>
        <key>startSpin</key><real>5</real><key>endSpin</key><real>90</real>
        <key>startColor</key><array><real>105</real><real>0</real><real>255</real><real>0.5</real></array>
        <key>endColorVariance</key><array><real>0.1</real><real>0.2</real><real>0.3</real><real>0.4</real></array>
        <key>sourcePosition</key><array><real>3</real><real>4</real></array>
        <key>positionVariance</key><array><real>200</real><real>100</real></array>
        <key>texture</key><string>star.png</string>
        <key>blendSource</key><string>srcAlpha</string><key>blendDestination</key><string>one</string>
        <key>somethingElse</key><string>ignored</string>)"),
                                 error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->maxParticles, 250);
    EXPECT_FLOAT_EQ(c->duration, 0.5f);
    EXPECT_FLOAT_EQ(c->emissionRate, 40);
    EXPECT_FLOAT_EQ(c->angle, 45);
    EXPECT_FLOAT_EQ(c->speedVariance, 20);
    EXPECT_EQ(c->gravity, Vec2(1.5f, -30));
    EXPECT_FLOAT_EQ(c->radialAccelVariance, 740);
    EXPECT_FLOAT_EQ(c->tangentialAccelVariance, 2);
    EXPECT_FLOAT_EQ(c->lifeVariance, 0.25f);
    EXPECT_FLOAT_EQ(c->endSizeVariance, 3);
    EXPECT_FLOAT_EQ(c->endSpin, 90);
    // Channels of 105 and 255 come back unscaled and unclamped. The parentheses around the braced
    // value stop the macro from taking its commas as argument separators.
    EXPECT_EQ(c->startColor, (Color4F{105, 0, 255, 0.5f}));
    EXPECT_EQ(c->endColorVariance, (Color4F{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c->sourcePosition, Vec2(3, 4));
    EXPECT_EQ(c->positionVariance, Vec2(200, 100));
    EXPECT_EQ(c->texture, "star.png");
    EXPECT_EQ(c->blend, BlendFunc::additive());

    // Missing keys take the documented defaults; the rate follows from particles and life.
    auto d = parseParticleConfig(plist(""), error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->maxParticles, 100);
    EXPECT_FLOAT_EQ(d->duration, -1);
    EXPECT_FLOAT_EQ(d->effectiveEmissionRate(), 100);
    EXPECT_FLOAT_EQ(d->endSize, -1);
    EXPECT_EQ(d->endColor, (Color4F{1, 1, 1, 0}));
    EXPECT_EQ(d->blend, (BlendFunc{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}));
}

// Each text must be refused with a message. Where the case gives a reason, the message must also
// contain that word, so a refusal for another cause does not pass.
TEST(ParticleFile, RejectsMalformedFilesWithAReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"bad XML", "<plist><dict><key>angle</key><real>3</real></plist>", ""},
        {"not a property list", "<dict><key>a</key><real>1</real></dict>", ""},
        {"array at the root", "<plist version=\"1.0\"><array/></plist>", ""},
        {"wrong format tag", plist("<key>format</key><string>sparkle-frames</string>"), "format"},
        {"unknown blend factor", plist("<key>blendSource</key><string>add</string>"), "blend"},
        {"too many particles", plist("<key>maxParticles</key><integer>100000000</integer>"), "maxParticles"},
        {"negative particles", plist("<key>maxParticles</key><integer>-1</integer>"), "maxParticles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // non-empty check.
        std::string error;
        EXPECT_FALSE(parseParticleConfig(c.text, error));
        EXPECT_FALSE(error.empty());
        // An empty reason matches any message, so the first three cases only require that there is
        // one.
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
}

// A file that fails to parse still yields a usable node rather than null, so callers can add and
// reset it without a check; it just stays inactive.
TEST_F(Particles, MalformedFileIsLoggedAndEmitsNothing) {
    // Must exist before the create call, because the message is logged during loading.
    LogCapture logs;
    addAsset("fx/broken.plist", "<plist><dict>");
    ParticleSystem* ps = ParticleSystem::create(engine(), "fx/broken.plist");
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(logs.contains("fx/broken.plist"));
    scene()->addChild(ps);
    ps->resetSystem();
    step(30);
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_FALSE(ps->isActive());
}

TEST_F(Particles, TextureIsFoundBesideTheFileElseAsAnAsset) {
    addImage("fx/spark.png", Painter::paint(8, 8, [](int, int) { return Color4B{255, 255, 255, 255}; }));
    addAsset("fx/near.plist", plist("<key>texture</key><string>spark.png</string>"));
    addAsset("fx/far.plist", plist("<key>texture</key><string>dot.png</string>"));
    EXPECT_EQ(ParticleSystem::create(engine(), "fx/near.plist")->imageName(), "fx/spark.png");
    EXPECT_EQ(ParticleSystem::create(engine(), "fx/far.plist")->texture()->width(), 16);
}

TEST_F(Particles, BurstEmitsItsParticlesInOneTenthOfASecondThenStops) {
    ParticleSystem* burst = ParticleSystem::createBurst(engine(), 500);
    EXPECT_EQ(burst->position(), Vec2(320, 480));
    EXPECT_FLOAT_EQ(burst->config().angle, 90);
    EXPECT_FLOAT_EQ(burst->config().angleVariance, 360);
    EXPECT_FLOAT_EQ(burst->config().duration, 0.1f);
    EXPECT_EQ(burst->totalParticles(), 500);
    scene()->addChild(burst);
    // 500 particles in 0.1 s is 5000 a second, or about 167 per frame of 1/30 s. Two frames give
    // about 333, with emission still running.
    step(2);
    EXPECT_TRUE(burst->isActive());
    EXPECT_GT(burst->particleCount(), 250u);
    // Four frames are 0.133 s, past the 0.1 s of emission. The shortest life is 3 s, so nothing
    // has died yet and the count is close to the full 500.
    step(2);
    EXPECT_FALSE(burst->isActive());
    EXPECT_GE(burst->particleCount(), 490u);
    EXPECT_LE(burst->particleCount(), 500u);
    // Lives of 5 +- 2 s: everything is gone after 7 s and the system idles.
    run(7.1);
    EXPECT_EQ(burst->particleCount(), 0u);
}

TEST_F(Particles, StopLetsLivingParticlesFinishAndResetStartsOver) {
    ParticleConfig c;
    c.maxParticles = 100;
    c.life = 1;
    c.emissionRate = 30;
    ParticleSystem* ps = ParticleSystem::createWithConfig(engine(), c);
    scene()->addChild(ps);
    // 15 frames are 0.5 s, and at 30 particles a second that makes 15, well below the cap of 100.
    // The margin of 1 allows for a fraction of a particle carried between frames.
    step(15);
    size_t alive = ps->particleCount();
    EXPECT_NEAR(static_cast<double>(alive), 15, 1);
    ps->stopSystem();
    EXPECT_FALSE(ps->isActive());
    step(1);
    EXPECT_LE(ps->particleCount(), alive);
    EXPECT_GT(ps->particleCount(), 0u);
    // With the frame above this is 31 frames, about 1.03 s since the stop, so even the youngest
    // particle has outlived its life of 1 s.
    step(30);
    EXPECT_EQ(ps->particleCount(), 0u);
    ps->resetSystem();
    EXPECT_TRUE(ps->isActive());
    step(3);
    EXPECT_NEAR(static_cast<double>(ps->particleCount()), 3, 1);
}

// The system stays out of the scene until it is drawn, so only the direct update calls move it.
// With the variances set to zero, the particles differ only in age.
TEST_F(Particles, SettingsChangedAfterCreationShapeNewParticles) {
    ParticleSystem* ps = ParticleSystem::createBurst(engine(), 50);
    ps->setSpeed(0);
    ps->setSpeedVariance(0);
    ps->setGravity({0, -100});
    ps->setLife(2);
    ps->setLifeVariance(0);
    ps->setStartSize(10);
    ps->setStartSizeVariance(0);
    ps->setEndSize(30);
    ps->setEndSizeVariance(0);
    ps->setStartColor({2, 0.5f, -1, 1});  // beyond 0..1 on purpose
    ps->setStartColorVariance({0, 0, 0, 0});
    // Equal to the start colour, so the colour does not change with age and can be compared
    // exactly.
    ps->setEndColor({2, 0.5f, -1, 1});
    ps->setEndColorVariance({0, 0, 0, 0});
    ps->setPositionVariance({0, 0});
    ps->setSourcePosition({5, 0});
    ps->update(0.05);
    ASSERT_GT(ps->particleCount(), 0u);
    // Without the stop, the next update could add particles too young to have fallen past the
    // bound checked below.
    ps->stopSystem();
    // Half a second under a gravity of -100 is a fall of about 12.5, beyond the -10 checked. A
    // quarter of the 2 s life has passed, so the size has grown from 10 to about 15.
    ps->update(0.5);
    for (const auto& p : ps->particles()) {
        EXPECT_FLOAT_EQ(p.pos.x, 5);
        EXPECT_LT(p.pos.y, -10);  // fell
        EXPECT_GT(p.size, 10);
        EXPECT_LT(p.size, 30);
        EXPECT_FLOAT_EQ(p.color.r, 2);  // kept as given
    }
    NullCanvas canvas(engine::EngineConfig{}.designSize, true);
    SceneRenderer renderer(canvas);
    scene()->addChild(ps);
    renderer.render(engine().stage());
    ASSERT_FALSE(canvas.items().empty());
    EXPECT_EQ(canvas.items()[0].color, (Color4F{1, 0.5f, 0, 1}));  // clamped where drawn
    EXPECT_EQ(canvas.items()[0].blend, BlendFunc::additive());
}

TEST_F(Particles, SameSeedGivesTheSameParticles) {
    auto positions = [&] {
        // Reseeding inside the lambda makes both runs draw the same random sequence; seeding once
        // outside would let the second run continue where the first ended.
        engine().random().reseed(9);
        ParticleSystem* ps = ParticleSystem::createFlower(engine(), 50);
        for (int i = 0; i < 20; ++i) ps->update(kFrame);
        std::vector<Vec2> out;
        for (const auto& p : ps->particles()) out.push_back(p.pos);
        return out;
    };
    auto first = positions();
    // Two empty lists would also be equal, so this keeps the comparison meaningful.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, positions());
}

TEST_F(Particles, MovedSystemLeavesEarlierParticlesWhereTheyWereBorn) {
    ParticleConfig c;
    c.maxParticles = 10;
    c.emissionRate = 1000;
    c.speed = 0;
    c.life = 5;
    ParticleSystem* ps = ParticleSystem::createWithConfig(engine(), c);
    ps->setPosition(100, 100);
    scene()->addChild(ps);
    // 1000 a second for 0.0055 s is 5.5, so five whole particles are born. Being half a particle
    // from either neighbour, the count is not tipped by float rounding.
    ps->update(0.0055);
    ASSERT_EQ(ps->particleCount(), 5u);
    // Moved after the births with no update in between, so the drawn positions show whether old
    // particles follow the node.
    ps->setPosition(300, 300);
    NullCanvas canvas(engine::EngineConfig{}.designSize, true);
    SceneRenderer renderer(canvas);
    renderer.render(engine().stage());
    ASSERT_EQ(canvas.items().size(), 5u);
    // The soft dot's centre stays at the old place.
    Texture* t = canvas.items()[0].texture.get();
    // Mapping the middle of the texture through the item's transform gives the particle's centre
    // on the stage, whatever size it is drawn at.
    Vec2 centre = canvas.items()[0].transform.apply({t->width() / 2.0f, t->height() / 2.0f});
    EXPECT_NEAR(centre.x, 100, 1e-3);
    EXPECT_NEAR(centre.y, 100, 1e-3);
}

}  // namespace
}  // namespace engine::testing
