#pragma once
// An activity scene started the way the game starts it (launch values written, a stored coin
// total), with the touch, drag and waiting helpers its tests share.

#include <string>

#include "game/common/Keys.h"
#include "tests/game/GameFixture.h"

namespace game_testing {

template <class Scene, int StartCoins>
class ActivityFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(app_->launchInto("Policy"));
        store().setInt(keys::kCollectedCoins, StartCoins);
        engine().stage().replace(Scene::createScene(), 0);
        scene = layer<Scene>();
        ASSERT_NE(scene, nullptr);
    }
    // Seconds as whole frames.
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    // One touch phase in its own frame.
    void touch(engine::TouchPhase phase, engine::Vec2 p) {
        engine().queueTouch(phase, p);
        step();
    }
    // Down, one move a frame along the line for `seconds`, up: as the script's drag.
    void drag(engine::Vec2 from, engine::Vec2 to, double seconds = 0.5) {
        touch(engine::TouchPhase::Began, from);
        int n = static_cast<int>(seconds * 30 + 0.5);
        for (int i = 1; i <= n; ++i)
            touch(engine::TouchPhase::Moved, from + (to - from) * (float(i) / float(n)));
        touch(engine::TouchPhase::Ended, to);
    }
    // Steps until `done` holds, at most `seconds`; false if it never did.
    template <class Pred>
    bool waitUntil(Pred done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 30) && !done(); ++i) step();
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

    Scene* scene = nullptr;
};

}  // namespace game_testing
