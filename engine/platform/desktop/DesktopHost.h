#pragma once
// A simulated host for the desktop: it answers the banner and interstitial requests the way
// the Android host does, on the engine's clock, so the game's ad flow runs without a phone.
//   "loadAdMobBanner"       -> after the banner delay, "returnFromBanner" with the height
//   "showAd" / "hideAd"     -> the banner is shown / hidden (drawn by the window while shown)
//   "loadAdMobInterstitial" -> a stand-in interstitial is up for a few seconds, then
//                              "onCloseReturn"
//   "savePhoto"             -> the photo the game just captured is copied into the user's
//                              pictures folder (never replacing a file) and a notice says
//                              where; like a phone's host it answers nothing
// Other messages are taken and ignored. Delays and height are settings (docs/settings.md).

#include <string>
#include <string_view>

#include "engine/platform/HostTransport.h"

namespace engine {

class DesktopNotices;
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

// The photo the game captures into its writable directory before it sends "savePhoto".
inline constexpr const char* kDesktopPhotoFile = "GalleryImageName.png";
// The subfolder of the pictures folder, and the start of each saved photo's name.
inline constexpr const char* kDesktopPhotoName = "Sparkle Atelier";

// Ties the desktop host's settings to their environment variables.
void bindDesktopHostSettings(Settings& settings);
// The configuration the settings give; a value out of range is logged and the default kept.
DesktopHostConfig desktopHostConfig(const Settings& settings);

class DesktopHost final : public HostTransport {
public:
    // `notices` (may be nullptr) shows what the host did in the window.
    DesktopHost(Scheduler& scheduler, DesktopHostConfig config, DesktopNotices* notices = nullptr);
    ~DesktopHost() override;

    // Reads the envelope and acts on the messages above; always taken.
    bool send(std::string_view text) override;
    // What "savePhoto" saves: `photoFile` (the game's capture in its writable directory), into
    // `folder`, or when that is empty into the pictures folder's "Sparkle Atelier" subfolder,
    // looked up at each save. Until this is set, "savePhoto" saves nothing.
    void savePhotosFrom(std::string photoFile, std::string folder = {});

    // Whether the banner is on screen: loaded and not hidden.
    bool bannerShown() const { return bannerLoaded_ && bannerVisible_; }
    int bannerHeight() const { return config_.bannerHeight; }
    bool interstitialShowing() const { return interstitialUp_; }
    const DesktopHostConfig& config() const { return config_; }

private:
    void answerBanner();
    void closeInterstitial();
    void savePhoto();

    Scheduler& scheduler_;
    DesktopHostConfig config_;
    DesktopNotices* notices_;
    std::string photoFile_;
    std::string photoFolder_;
    bool bannerLoaded_ = false;
    bool bannerVisible_ = false;
    bool interstitialUp_ = false;
};

}  // namespace engine
