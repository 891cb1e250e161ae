#pragma once
// The coin bar, the coin collection and the level-complete popup of an activity scene. Each
// activity scene owns one CoinRewards (its own bar, coins, popup and state) and its member
// functions of the same names delegate here.
//
// The coin total lives in the store under "kCollectedCoins": the bar reads it when it is
// built, each collection adds 5 to it at once (stopping at the largest 32-bit value) and shows
// the new total before the coin flies. The popup shows the level read from "kLevelSelected".

#include <array>
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {
class Label;
class Sprite;
class SpriteBatch;
}  // namespace engine

class ActivitySkeleton;
class loadAd;

class CoinRewards {
public:
    // The coin sheet, its frame list and the frames of the coin at rest and spinning.
    static constexpr const char* kCoinSheet = "coinSystem/coins/coinPlist.png";
    static constexpr const char* kCoinFrames = "coinSystem/coins/coinPlist.plist";
    static constexpr int kCoinsPerCollection = 5;
    // Where the popup's pieces 1 to 5 and its level number sit, in the panel's coordinates.
    static constexpr std::array<engine::Vec2, 5> kPiecePositions{
        engine::Vec2{480, 250}, engine::Vec2{190, 288}, engine::Vec2{203, 146}, engine::Vec2{440, 200},
        engine::Vec2{440, 100}};
    static constexpr engine::Vec2 kLevelNumberPosition{184, 216};

    // `scene` is the scene layer (sounds, sway, parent of the bar, coins and popup); `skeleton`
    // is its activity frame (sparkles, next button, coin-frames flag). Neither is owned.
    CoinRewards(loadAd* scene, ActivitySkeleton* skeleton);
    CoinRewards(const CoinRewards&) = delete;
    CoinRewards& operator=(const CoinRewards&) = delete;

    // Builds the bar (basket, plate, total) from the stored total; call right after the
    // background is added, whose content size places the bar, the coins and the popup.
    void coinSystemLayer(engine::Sprite* background);
    // One coin collection: +5 stored and shown at once, then a spinning coin flies into the basket.
    void coinSystemImp();
    // Moves the completion sparkle to the sprite, restarts it and plays the completion sound.
    void ExplosionEffect(engine::Sprite* sprite);
    // Opens the level-complete popup: voice line now, open at 0.1 s, close at 3.1 s, and at
    // 3.5 s the popup sparkle, the completion sound and the next button's endless sway.
    void CongratsPopup();

    // ---- read access (tests, the owning scene)
    engine::Sprite* background() const { return background_; }
    engine::Sprite* basket() const { return basket_; }
    engine::Sprite* bar() const { return bar_; }
    engine::Label* totalLabel() const { return totalLabel_; }
    // The stored total as this scene last read it.
    int32_t shownTotal() const { return shownTotal_; }
    // The batch and coin of the latest collection (nullptr before the first).
    engine::SpriteBatch* coinBatch() const { return coinBatch_; }
    engine::Sprite* coin() const { return coin_; }
    // The popup's panel, its pieces (n = 1 to 5) and level number (nullptr before the popup).
    engine::Sprite* panel() const { return panel_; }
    engine::Sprite* piece(int n) const {
        return n >= 1 && n <= 5 ? pieces_[static_cast<size_t>(n - 1)] : nullptr;
    }
    engine::Sprite* levelNumber() const { return levelNumber_; }

private:
    engine::Size backgroundSize() const;
    void showTotal();

    loadAd* scene_;
    ActivitySkeleton* skeleton_;
    engine::Sprite* background_ = nullptr;
    engine::Sprite* basket_ = nullptr;
    engine::Sprite* bar_ = nullptr;
    engine::Label* totalLabel_ = nullptr;
    int32_t shownTotal_ = 0;
    engine::SpriteBatch* coinBatch_ = nullptr;
    engine::Sprite* coin_ = nullptr;
    engine::Sprite* panel_ = nullptr;
    std::array<engine::Sprite*, 5> pieces_{};
    engine::Sprite* levelNumber_ = nullptr;
};
