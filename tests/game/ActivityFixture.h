#pragma once
// An activity scene started the way the game starts it (launch values written, a stored coin
// total), with the touch, drag, waiting and scripted-play helpers its tests share. Seconds
// count in frames of the stage's interval.

#include <string>
#include <vector>

#include "game/common/Keys.h"
#include "engine/runtime/Stage.h"
#include "tests/game/GameFixture.h"
#include "tests/support/ScriptedPlay.h"

namespace game_testing {

template <class Scene, int StartCoins>
class ActivityFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(app_->launchInto("Policy"));
        store().setInt(keys::kCollectedCoins, StartCoins);
        engine().stage().replace(Scene::createScene(engine()), 0);
        scene = layer<Scene>();
        ASSERT_NE(scene, nullptr);
    }
    // Seconds as whole frames.
    int framesIn(double s) { return static_cast<int>(s / engine().stage().frameInterval() + 0.5); }
    void wait(double s) { step(framesIn(s)); }
    // One touch phase in its own frame.
    void touch(engine::TouchPhase phase, engine::Vec2 p) {
        engine().queueTouch(phase, p);
        step();
    }
    // Down, one move a frame along the line for `seconds`, up: as the script's drag.
    void drag(engine::Vec2 from, engine::Vec2 to, double seconds = 0.5) {
        touch(engine::TouchPhase::Began, from);
        int n = framesIn(seconds);
        for (int i = 1; i <= n; ++i)
            touch(engine::TouchPhase::Moved, from + (to - from) * (float(i) / float(n)));
        touch(engine::TouchPhase::Ended, to);
    }
    // Steps until `done` holds, at most `seconds`; false if it never did.
    template <class Pred>
    bool waitUntil(Pred done, double seconds) {
        const int n = static_cast<int>(seconds / engine().stage().frameInterval());
        for (int i = 0; i < n && !done(); ++i) step();
        return done();
    }
    // How many times `file` played as an effect.
    size_t effectsOf(const std::string& file) {
        size_t n = 0;
        for (auto& e : audio().playedEffects())
            if (e.file == file) ++n;
        return n;
    }
    int coins() { return store().getInt(keys::kCollectedCoins); }
    // Runs the scripted play `script` of tests/e2e as the headless program does; the coin
    // totals it stored, in order.
    std::vector<int> playScriptedCoins(const std::string& script) {
        test_support::Play play = test_support::runPlay(engine(), script);
        EXPECT_EQ(play.error, "");
        return play.trace.storedInts(keys::kCollectedCoins);
    }
    // The one tree the play dumped holds this image.
    void expectDumpedImage(const std::string& image) {
        test_support::TraceLog trees(engine().trace().capturedOfKind("tree"));
        ASSERT_EQ(trees.events().size(), 1u);
        EXPECT_TRUE(trees.events()[0].holdsString("nodes", image));
    }

    Scene* scene = nullptr;
};

}  // namespace game_testing
