/*
 * Keeps the coin total in the store and stages its display: the bar, the flying coin and the level
 * popup. coinSystemLayer comes first, because it records the background and basket that the later
 * methods take positions from. coinSystemImp updates the stored total and then only animates, so
 * cutting the flight short loses no coins. Both it and CongratsPopup queue their timed steps as
 * actions and return. Sparkles and the next button are reached through the skeleton, which may be
 * null.
 */
#include "game/rewards/CoinRewards.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatch.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

using namespace engine::act;

namespace {

// The bar.
constexpr int kBasketZ = 8;
constexpr int kBarZ = 1;
constexpr const char* kBasketImage = "coinSystem/basket.png";
constexpr const char* kBarImage = "coinSystem/bar.png";
constexpr const char* kTotalFont = "fonts/ARLRDBD_0.TTF";
constexpr float kTotalFontSize = 18;

// The coin.
constexpr int kCoinBatchZ = 20;
// One below the basket, 7 against 8, so the dropping coin is drawn behind the basket's image.
constexpr int kCoinBehindBasketZ = kBasketZ - 1;
constexpr size_t kCoinBatchCapacity = 29;
constexpr double kSpinFrameDelay = 0.04;
constexpr double kBurstDelay = 0.1;
constexpr double kFlightTime = 0.8;
constexpr float kAboveBasket = 90;
constexpr double kHoverTime = 0.4;
constexpr double kDropMoveTime = 0.2;
// The coin hovers 90 above the basket's position and drops 100, so it ends 10 below that position.
constexpr float kDropDepth = 100;
constexpr double kDropShrinkTime = 0.4;

// The popup.
constexpr int kPanelZ = 25;
constexpr int kPieceZ = 1;
constexpr int kLevelNumberZ = 3;
constexpr double kOpenDelay = 0.1;
constexpr double kOpenTime = 0.5;
constexpr double kSpinTime = 0.4;
constexpr double kStayOpen = 3.0;  // from the start of the opening
constexpr double kCloseTime = 0.4;
constexpr float kSwayDx = 10;
constexpr double kSwayTime = 0.3;

constexpr const char* kCompletionSound = "sounds/completion.mp3";
constexpr const char* kCoinsSound = "sounds/coins.mp3";

// `total` plus `add`, held at the limits of the 32-bit total rather than wrapping.
int32_t addCoins(int32_t total, int32_t add) {
    // Summed in 64 bits so the addition itself cannot overflow: 2147483645 plus 5 gives
    // 2147483650, which is clamped to 2147483647.
    int64_t sum = static_cast<int64_t>(total) + add;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(sum);
}

// Forever: the spin frames one after the other, `delay` seconds each. The frames are held by
// the action, so the coin keeps spinning even once the frame cache has been emptied.
engine::Action* spinForever(std::vector<engine::RefPtr<engine::SpriteFrame>> spin, double delay) {
    // Read before spin is moved into the capture. It must not be zero, since n - 1 below would
    // wrap; the caller checks for an empty list.
    const size_t n = spin.size();
    return forever(
        tween(delay * static_cast<double>(n), [spin = std::move(spin), n](engine::Node* node, float t) {
            // Maps progress 0 to 1 onto a frame index. With 4 frames, t = 0.5 gives floor(2.0001)
            // = 2, the third frame; t = 1 gives 4 and is held at 3. The 1e-4 keeps a t that
            // rounding left just under a frame boundary from showing the frame before.
            size_t i = std::min(
                n - 1, static_cast<size_t>(std::max(0.0f, std::floor(t * static_cast<float>(n) + 1e-4f))));
            static_cast<engine::Sprite*>(node)->setFrame(spin[i].get());
        }));
}

}  // namespace

CoinRewards::CoinRewards(loadAd* scene, ActivitySkeleton* skeleton) : scene_(scene), skeleton_(skeleton) {}

engine::Size CoinRewards::backgroundSize() const {
    return background_ ? background_->contentSize() : engine::Size{};
}

void CoinRewards::showTotal() {
    if (totalLabel_) totalLabel_->setText(std::to_string(shownTotal_));
}

void CoinRewards::coinSystemLayer(engine::Sprite* background) {
    background_ = background;
    const engine::Size bg = backgroundSize();

    basket_ = engine::Sprite::create(scene_->engine(), kBasketImage);
    basket_->setPosition(65, bg.height - 100);
    scene_->addChild(basket_, kBasketZ);

    bar_ = engine::Sprite::create(scene_->engine(), kBarImage);
    // Placed in the basket's own coordinates, as its child, so the bar and total move with the
    // basket.
    bar_->setPosition(basket_->contentSize().width / 2, 10);
    basket_->addChild(bar_, kBarZ);

    shownTotal_ = scene_->engine().store().getInt(keys::kCollectedCoins);

    totalLabel_ = engine::Label::create(scene_->engine(), "Hello", kTotalFont, kTotalFontSize, {},
                                        engine::TextHAlign::Left, engine::TextVAlign::Top);
    const engine::Size plate = bar_->contentSize();
    totalLabel_->setPosition(plate.width / 2 - 5, plate.height / 2 + 4);
    showTotal();
    totalLabel_->setTextColor({0, 0, 0, 255});
    bar_->addChild(totalLabel_);
}

void CoinRewards::coinSystemImp() {
    engine::KeyValueStore& store = scene_->engine().store();
    engine::SpriteFrameCache& frames = engine::RenderServices::of(scene_->engine()).frames();

    // The reward first: stored and shown before the coin moves.
    store.setInt(keys::kCollectedCoins, addCoins(store.getInt(keys::kCollectedCoins), kCoinsPerCollection));
    shownTotal_ = store.getInt(keys::kCollectedCoins);
    showTotal();

    engine::SpriteBatch* batch = engine::SpriteBatch::create(scene_->engine(), kCoinSheet, kCoinBatchCapacity);
    coinBatch_ = batch;
    // Must be loaded before the lookups of 1.png to 4.png and 0.png below, which go by frame name.
    frames.addFrameList(kCoinFrames);
    if (skeleton_) skeleton_->coinFramesLoaded = true;

    std::vector<engine::RefPtr<engine::SpriteFrame>> spin;
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"}) {
        // A name that is not found is skipped, so the spin runs with fewer frames, and with none
        // the coin flies without spinning.
        if (engine::SpriteFrame* f = frames.frame(name)) spin.emplace_back(f);
    }

    const engine::Size bg = backgroundSize();
    engine::Sprite* coin = engine::Sprite::createWithFrameName(scene_->engine(), "0.png");
    coin_ = coin;
    coin->setPosition(bg.width / 2 + 100, bg.height / 2 - 100);
    batch->addChild(coin);
    scene_->addChild(batch, kCoinBatchZ);

    if (!spin.empty()) coin->runAction(spinForever(std::move(spin), kSpinFrameDelay));

    const engine::Vec2 basketAt = basket_ ? basket_->position() : engine::Vec2{};
    loadAd* scene = scene_;
    // Counted from the start of the sequence, the sparkle fires at 0.1 s, the coin arrives above
    // the basket at 0.9 s and hovers until 1.3 s. The drop then moves it until 1.5 s and shrinks
    // it to nothing by 1.7 s. The first step captures this, so the CoinRewards must still exist
    // when it runs.
    coin->runAction(sequence(wait(kBurstDelay), call([this, coin] { ExplosionEffect(coin); }),
                             moveTo(kFlightTime, {basketAt.x, basketAt.y + kAboveBasket}), wait(kHoverTime),
                             call([scene, batch] {
                                 // Behind the basket, so that it drops in.
                                 batch->setLocalZ(kCoinBehindBasketZ);
                                 scene->playEffect(kCoinsSound);
                             }),
                             spawn(moveBy(kDropMoveTime, {0, -kDropDepth}), scaleTo(kDropShrinkTime, 0))));
}

void CoinRewards::ExplosionEffect(engine::Sprite* sprite) {
    engine::ParticleSystem* sparkle = skeleton_ ? skeleton_->completionSparkle : nullptr;
    // The sprite's position is copied without conversion, so its parent must share the sparkle's
    // coordinates. With no sparkle or no sprite the sound still plays.
    if (sparkle && sprite) {
        sparkle->setPosition(sprite->position());
        sparkle->resetSystem();
    }
    scene_->playEffect(kCompletionSound);
}

void CoinRewards::CongratsPopup() {
    const engine::Size bg = backgroundSize();

    engine::Sprite* panel = engine::Sprite::create(scene_->engine(), "coinSystem/text/c_00.png");
    panel_ = panel;
    panel->setPosition(bg.width / 2, bg.height / 2 + 50);
    scene_->addChild(panel, kPanelZ);
    // Scale 0 hides the panel together with its children until the opening action scales it up.
    panel->setScale(0);

    for (int n = 1; n <= 5; ++n) {
        engine::Sprite* p =
            engine::Sprite::create(scene_->engine(), "coinSystem/text/c_0" + std::to_string(n) + ".png");
        p->setPosition(kPiecePositions[static_cast<size_t>(n - 1)]);
        panel->addChild(p, kPieceZ);
        pieces_[static_cast<size_t>(n - 1)] = p;
    }
    // Only pieces 2 and 3 are ever shown.
    for (int n : {1, 4, 5}) pieces_[static_cast<size_t>(n - 1)]->setVisible(false);

    // ActivitySkeleton::build writes this value, so it has to run before the popup. The number
    // picks both the image and the voice file: level 3 uses 3.png and level3.mp3.
    const int32_t level = scene_->engine().store().getInt(keys::kLevelSelected);
    const std::string levelText = std::to_string(level);
    levelNumber_ = engine::Sprite::create(scene_->engine(), "coinSystem/text/levelCount/" + levelText + ".png");
    levelNumber_->setPosition(kLevelNumberPosition);
    panel->addChild(levelNumber_, kLevelNumberZ);

    scene_->playEffect("sounds/level/level" + levelText + ".mp3");

    // One action on the panel, so every step lands exactly on its time from the call: the
    // opening scale and spin run beside the wait that keeps the panel open.
    loadAd* scene = scene_;
    ActivitySkeleton* skeleton = skeleton_;
    // The scale, the spin and the inner sequence all start at 0.1 s. The spin ends at 0.5 s and
    // the opening at 0.6 s, while the 3.0 s wait runs to 3.1 s, which leaves the panel fully open
    // for 2.5 s.
    panel->runAction(
        sequence(wait(kOpenDelay),
                 spawn(bounceInOut(scaleTo(kOpenTime, 1)), rotateBy(kSpinTime, 360),
                       sequence(wait(kStayOpen), bounceInOut(scaleTo(kCloseTime, 0)), call([scene, skeleton] {
                                    if (skeleton && skeleton->popupSparkle)
                                        skeleton->popupSparkle->resetSystem();
                                    scene->playEffect(kCompletionSound);
                                    if (skeleton && skeleton->nextButton)
                                        scene->shakeNode(skeleton->nextButton, kSwayDx, 0, kSwayTime);
                                })))));
}
