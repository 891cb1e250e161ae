/*
 * Plays the host application on the desktop. send() picks the message name out of the JSON
 * envelope and acts on it: ad requests start a one-shot timer whose callback answers through
 * deliver(), and a photo request copies the file at once. The timers call back into this object,
 * so the scheduler must outlive it.
 */
#include "engine/platform/desktop/DesktopHost.h"

#include <jansson.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Settings.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/platform/desktop/DesktopPictures.h"
#include "engine/runtime/Scheduler.h"

namespace engine {
namespace {

constexpr const char* kBannerTimer = "desktop_host.banner";
constexpr const char* kInterstitialTimer = "desktop_host.interstitial";

// A setting as a number in [low, high]; the fallback (logged) for anything else.
double ranged(const Settings& s, std::string_view key, double fallback, double low, double high, bool whole) {
    // A setting that is absent falls back silently; only a value that is present but unusable is
    // logged.
    auto text = s.get(key);
    if (!text) return fallback;
    char* end = nullptr;
    double v = std::strtod(text->c_str(), &end);
    // Empty text needs its own test because strtod then stops at the terminator, as it does after
    // a full parse. NaN needs one because it fails both range comparisons. "50px" stops at the
    // "p", and "50.5" fails when a whole number is wanted.
    if (text->empty() || *end != '\0' || std::isnan(v) || v < low || v > high || (whole && v != std::floor(v))) {
        log("setting %.*s = '%s' is not %s from %g to %g: using %g", static_cast<int>(key.size()), key.data(),
            text->c_str(), whole ? "a whole number" : "a number", low, high, fallback);
        return fallback;
    }
    return v;
}

// The message name of an envelope, or empty when it has none.
std::string messageName(std::string_view text) {
    json_error_t error;
    json_t* root = json_loadb(text.data(), text.size(), 0, &error);
    if (!root) return {};
    const char* name = json_string_value(json_object_get(root, "calling_method_name"));
    // Copied before json_decref, since `name` points into the tree. Text that is no object, or has
    // no such string, gives a null `name` and so an empty result.
    std::string out = name ? name : "";
    json_decref(root);
    return out;
}

}  // namespace

void bindDesktopHostSettings(Settings& settings) {
    settings.bindEnvironment(std::string(kDesktopBannerHeightSetting), "SPARKLE_DESKTOP_BANNER_HEIGHT");
    settings.bindEnvironment(std::string(kDesktopBannerDelaySetting), "SPARKLE_DESKTOP_BANNER_DELAY");
    settings.bindEnvironment(std::string(kDesktopInterstitialSecondsSetting), "SPARKLE_DESKTOP_INTERSTITIAL_SECONDS");
}

DesktopHostConfig desktopHostConfig(const Settings& settings) {
    DesktopHostConfig c;
    // The defaults in DesktopHostConfig serve as fallbacks, and the range and whole-number checks
    // make the cast to int exact for a value from the settings.
    c.bannerHeight =
        static_cast<int>(ranged(settings, kDesktopBannerHeightSetting, c.bannerHeight, 0, 4096, true));
    c.bannerDelay = ranged(settings, kDesktopBannerDelaySetting, c.bannerDelay, 0, 60, false);
    c.interstitialSeconds = ranged(settings, kDesktopInterstitialSecondsSetting, c.interstitialSeconds, 0, 60, false);
    return c;
}

DesktopHost::DesktopHost(Scheduler& scheduler, DesktopHostConfig config, DesktopNotices* notices)
    : scheduler_(scheduler), config_(std::move(config)), notices_(notices) {}

DesktopHost::~DesktopHost() {
    // Both callbacks capture `this`, so a timer left pending would run on a destroyed object. The
    // names must match those used in send().
    scheduler_.unschedule(nullptr, kBannerTimer);
    scheduler_.unschedule(nullptr, kInterstitialTimer);
}

// Returns true for unknown or malformed texts too: they count as taken and get no answer.
bool DesktopHost::send(std::string_view text) {
    const std::string name = messageName(text);
    if (name == "loadAdMobBanner") {
        scheduler_.scheduleOnce(nullptr, kBannerTimer, config_.bannerDelay, [this] { answerBanner(); }, false);
    } else if (name == "showAd") {
        bannerVisible_ = true;
    } else if (name == "hideAd") {
        bannerVisible_ = false;
    } else if (name == "loadAdMobInterstitial" && !interstitialUp_) {
        interstitialUp_ = true;
        logVerbose("desktop host: stand-in interstitial up for %g s", config_.interstitialSeconds);
        scheduler_.scheduleOnce(nullptr, kInterstitialTimer, config_.interstitialSeconds,
                                [this] { closeInterstitial(); }, false);
    } else if (name == "savePhoto") {
        savePhoto();
    }
    return true;
}

void DesktopHost::savePhotosFrom(std::string photoFile, std::string folder) {
    photoFile_ = std::move(photoFile);
    photoFolder_ = std::move(folder);
}

void DesktopHost::savePhoto() {
    // Until savePhotosFrom() has named a photo file, requests to save are dropped without a
    // notice.
    if (photoFile_.empty()) return;
    std::string why;
    std::string folder = photoFolder_;
    if (folder.empty()) {
        std::optional<std::string> pictures = picturesDirectory(&why);
        if (pictures) folder = (std::filesystem::path(*pictures) / kDesktopPhotoName).string();
    }
    std::optional<std::string> saved;
    // With no folder the copy is skipped, and `why` still holds the reason from
    // picturesDirectory().
    if (!folder.empty()) saved = copyPictureInto(photoFile_, folder, kDesktopPhotoName, std::time(nullptr), &why);
    std::string text = saved ? "photo saved: " + *saved : "photo not saved: " + why;
    if (notices_)
        notices_->post(text);
    else
        log("desktop host: %s", text.c_str());
}

void DesktopHost::answerBanner() {
    bannerLoaded_ = true;
    logVerbose("desktop host: banner loaded, %d px", config_.bannerHeight);
    // The height travels as a string in "bundleid": a height of 50 is sent as "bundleid":"50".
    deliver("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":\"" +
            std::to_string(config_.bannerHeight) + "\"}}");
}

void DesktopHost::closeInterstitial() {
    // Cleared before deliver(), so a receiver that asks for the next interstitial while handling
    // the close is not refused.
    interstitialUp_ = false;
    logVerbose("desktop host: stand-in interstitial closed");
    deliver("{\"calling_method_name\":\"onCloseReturn\"}");
}

}  // namespace engine
