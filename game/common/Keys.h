#pragma once
// Every key the game keeps in the persistent store, in one place. The text of each key is
// stored data: it is spelled exactly as earlier releases stored it.

namespace keys {

// Banner and interstitial ads.
inline constexpr const char* scaleY = "scaleY";
inline constexpr const char* adData = "adData";
inline constexpr const char* bannerAllowed = "bannerAllowed";
inline constexpr const char* useCase = "useCase";
inline constexpr const char* load = "load";
inline constexpr const char* show = "show";
inline constexpr const char* isOnLoading = "isOnLoading";

// Sound switches and the touch gate.
inline constexpr const char* soundState = "soundState";
inline constexpr const char* effectState = "effectState";
inline constexpr const char* touchState = "touchState";

// Kept for stored data; nothing reads them.
inline constexpr const char* totalCoins = "totalCoins";
inline constexpr const char* currentLevel = "currentLevel";
// "scene_0" to "scene_9".
inline constexpr const char* scenePrefix = "scene_";
inline constexpr int sceneKeyCount = 10;

// Promotion rules and images.
inline constexpr const char* rulesMetaResponce = "rulesMetaResponce";
inline constexpr const char* rulesExitMetaResponce = "rulesExitMetaResponce";
inline constexpr const char* adImagePath = "adImagePath";
inline constexpr const char* exitImagePath = "exitImagePath";
inline constexpr const char* newImagePath = "newImagePath";
inline constexpr const char* laodingImages = "laodingImages";
inline constexpr const char* downloadAdImageComplete = "downloadAdImageComplete";
inline constexpr const char* downloadExitImageComplete = "downloadExitImageComplete";
inline constexpr const char* downloadThumbImageComplete = "downloadThumbImageComplete";

// Where the player is.
inline constexpr const char* isOnMain = "isOnMain";
inline constexpr const char* isAdShowing = "isAdShowing";

// Coins and levels.
inline constexpr const char* kCollectedCoins = "kCollectedCoins";
inline constexpr const char* kEarnCoin = "kEarnCoin";
inline constexpr const char* kLevelSelected = "kLevelSelected";

}  // namespace keys
