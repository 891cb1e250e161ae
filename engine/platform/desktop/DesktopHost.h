#pragma once
// A simulated host for the desktop: it answers the banner and interstitial requests the way
// the Android host does, on the engine's clock, so the game's ad flow runs without a phone.
//   "loadAdMobBanner"       -> after the banner delay, "returnFromBanner" with the height
//   "showAd" / "hideAd"     -> the banner is shown / hidden (drawn by the window while shown)
//   "loadAdMobInterstitial" -> a stand-in interstitial is up for a few seconds, then
//                              "onCloseReturn"
// Other messages are taken and ignored. Delays and height are settings (docs/settings.md).

#include <string>
#include <string_view>

#include "engine/platform/HostTransport.h"

namespace engine {

class Scheduler;
class Settings;

inline constexpr std::string_view kDesktopBannerHeightSetting = "desktop_banner_height";
inline constexpr std::string_view kDesktopBannerDelaySetting = "desktop_banner_delay";
inline constexpr std::string_view kDesktopInterstitialSecondsSetting = "desktop_interstitial_seconds";

struct DesktopHostConfig {
    int bannerHeight = 96;             // window pixels reported for the banner
    double bannerDelay = 0.5;          // seconds from the banner request to the answer
    double interstitialSeconds = 3.0;  // how long the stand-in interstitial stays up
};

// Ties the desktop host's settings to their environment variables.
void bindDesktopHostSettings(Settings& settings);
// The configuration the settings give; a value out of range is logged and the default kept.
DesktopHostConfig desktopHostConfig(const Settings& settings);

class DesktopHost final : public HostTransport {
public:
    DesktopHost(Scheduler& scheduler, DesktopHostConfig config);
    ~DesktopHost() override;

    // Reads the envelope and acts on the messages above; always taken.
    bool send(std::string_view text) override;

    // Whether the banner is on screen: loaded and not hidden.
    bool bannerShown() const { return bannerLoaded_ && bannerVisible_; }
    int bannerHeight() const { return config_.bannerHeight; }
    bool interstitialShowing() const { return interstitialUp_; }
    const DesktopHostConfig& config() const { return config_; }

private:
    void answerBanner();
    void closeInterstitial();

    Scheduler& scheduler_;
    DesktopHostConfig config_;
    bool bannerLoaded_ = false;
    bool bannerVisible_ = false;
    bool interstitialUp_ = false;
};

}  // namespace engine
