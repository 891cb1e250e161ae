#pragma once
// Level 4, the liquid-pouring bench: four bottles are dragged one after another onto the
// pulsing hint circle, where each snaps into place, tilts and pours into the tube while a
// particle stream runs (a coin collection each). Then the tube clears, a bowl of mixture slides
// in, a fifth bottle is poured into it (a coin collection), a last tap on the bowl shows the
// finished bowl (a coin collection) and the level-complete popup ends the scene.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

namespace engine {
class ParticleSystem;
}

class GamePlayScene_5 : public loadAd {
public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlayScene_5* create(engine::Engine& engine);
    explicit GamePlayScene_5(engine::Engine& engine);
    ~GamePlayScene_5() override;

    void onEntryFinished() override;
    bool init() override;
    // Claims the touch only when it picks up a bottle, so that its moves and end come here.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);
    void coinSystemLayer();
    void coinSystemImp();
    void ExplosionEffect(engine::Sprite* sprite);
    void CongratsPopup();

    // ---- fixed points
    engine::Vec2 bottleHome;
    engine::Vec2 offScreenPark;
    engine::Vec2 tubePouringPlace;
    engine::Vec2 firstCirclePlace;
    engine::Vec2 bowlCirclePlace;
    engine::Vec2 fifthBottleHome;
    engine::Vec2 bowlPouringPlace;
    engine::Vec2 mixturePlace;

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 4> tubeParts{};
    std::array<engine::Sprite*, 5> bottles{};  // bottles 1 to 5
    engine::Sprite* mixtureGroup = nullptr;
    std::array<engine::Sprite*, 5> mixtureLayers{};
    engine::Sprite* finishedBowl = nullptr;
    engine::Sprite* star = nullptr;  // on the finished bowl after the final tap
    int currentBottle = 0;           // 0..3, among bottles 1 to 4
    std::array<bool, 4> bottleArmed{};
    std::array<bool, 4> bottleHeld{};
    bool fifthArmed = false;
    bool fifthHeld = false;
    bool bowlArmed = false;
    engine::ParticleSystem* pourStream = nullptr;  // the stream of the pour under way, if any

private:
    // Starts the liquid sound and the stream: the tube form for bottles 1 to 4, else the bowl form.
    void startPour(bool intoBowl);
    // After a tube pour: the next bottle comes in, or after the fourth the bowl is brought in.
    void afterTubePour();
    void dropCurrentBottle();
    void dropFifthBottle();
};
