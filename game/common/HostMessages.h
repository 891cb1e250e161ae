#pragma once
// Every message name, callback group and parameter the game exchanges with the host. The
// texts are what the host application expects: they are spelled exactly as it spells them.

namespace host {

// Out: the banner.
inline constexpr const char* showAd = "showAd";
inline constexpr const char* hideAd = "hideAd";
inline constexpr const char* loadAdMobBanner = "loadAdMobBanner";
// Out: the interstitial.
inline constexpr const char* requestAdMobInterstitial = "requestAdMobInterstitial";
inline constexpr const char* loadAdMobInterstitial = "loadAdMobInterstitial";
// Out: the photo scene.
inline constexpr const char* savePhoto = "savePhoto";

// In.
inline constexpr const char* returnFromAD = "returnFromAD";
inline constexpr const char* onCloseReturn = "onCloseReturn";
inline constexpr const char* returnFromBanner = "returnFromBanner";

// Callback groups.
inline constexpr const char* AdSelectors = "AdSelectors";
inline constexpr const char* bannerSel = "bannerSel";

// The one parameter of the ad requests, and the banner height in a report.
inline constexpr const char* bundleid = "bundleid";
inline constexpr const char* loadADMob = "loadADMob";

// The envelope's keys.
inline constexpr const char* methodNameKey = "calling_method_name";
inline constexpr const char* methodParamsKey = "calling_method_params";

}  // namespace host
