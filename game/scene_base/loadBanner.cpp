/*
 * Asks the host for a banner and turns its height into a vertical scale for scene layers. The work
 * is split in time by the key-value store: while no height is known a layer leads to a request,
 * adSizeReport later stores the height and sets a flag, and setSceneScale calls after that read
 * both and shrink their layer. reportAdSizesTo must have run for the host's report to reach the
 * store.
 */
#include "game/scene_base/loadBanner.h"

#include <cctype>
#include <climits>

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"

void loadBanner::loadBannerAd(engine::Layer* layer) {
    // The scaleY key holds a flag, true once a height has been stored, and not a factor;
    // setSceneScale works the factor out afresh from the stored height and the current screen.
    if (!engine().store().getBool(keys::scaleY, false)) {
        bannerLayer_ = layer;
        setScale();
    } else {
        setSceneScale(layer);
    }
}

void loadBanner::setScale() {
    sendHostMessage(engine(), host::loadAdMobBanner, {{host::bundleid, host::loadADMob}});
    // Emptying the group first means a repeated request replaces the earlier registration and does
    // not add a second one.
    RemoveSelectorsInGroup(engine(), host::bannerSel);
    AddSelector(engine(), 
        host::bannerSel, host::returnFromBanner,
        [](engine::Node* target, const HostDictionary& data) {
            if (auto* self = dynamic_cast<loadBanner*>(target)) self->returnFromBanner(target, data);
        },
        bannerLayer_.get());
}

void loadBanner::setSceneScale(engine::Layer* layer) {
    engine::KeyValueStore& store = engine().store();
    if (!store.getBool(keys::scaleY, false)) {
        if (store.getBool(keys::bannerAllowed, false)) {
            bannerLayer_ = layer;
            setScale();
        }
        return;
    }
    sendHostMessage(engine(), host::showAd);
    const int s = screenHeight(engine().stage());
    const int a = store.getInt(keys::adData, 0);
    const float factor = scaleFor(a, s);
    if (layer) {
        layer->setAnchor({0, 0});
        layer->setScaleY(factor);
    }
    engine::logVerbose("ad size form java %f", static_cast<double>(a));
    engine::logVerbose("device scene height %d", s);
    engine::logVerbose("scale of scene %f", static_cast<double>(factor));
}

void loadBanner::returnFromBanner(engine::Node*, const HostDictionary&) {}

void loadBanner::adSizeReport(engine::Engine& engine, const std::string& bundleid) {
    engine::KeyValueStore& store = engine.store();
    const int a = leadingInteger(bundleid);
    // The height is written before the flag, so code that finds the flag set also finds a height.
    store.setInt(keys::adData, a);
    store.setBool(keys::scaleY, true);
    const int s = screenHeight(engine.stage());
    engine::logVerbose("device scene height %d", s);
    engine::logVerbose("scale of scene %f", static_cast<double>(scaleFor(a, s)));
    sendHostMessage(engine, host::hideAd);
    engine::logVerbose("breaked here");
}

void loadBanner::reportAdSizesTo(engine::Engine& engine) {
    engine.service<HostBridge>().setAdSizeHandler([&engine](const std::string& bundleid) { adSizeReport(engine, bundleid); });
}

int loadBanner::screenHeight(const engine::Stage& stage) {
    return static_cast<int>(stage.scaleY() * stage.designSize().height);
}

float loadBanner::scaleFor(int bannerHeight, int screen) {
    // This test also catches a screen height of 0, so the division below cannot have a zero
    // divisor. A 90 pixel banner on a 720 pixel screen passes it and gives 1 - 0.125 = 0.875.
    if (bannerHeight < 0 || bannerHeight >= screen) {
        // No strip can be given up for it: the scene keeps its full height under the banner.
        if (bannerHeight != 0) engine::log("banner height %d does not fit a screen of %d: scene not shrunk",
                                           bannerHeight, screen);
        return 1.0f;
    }
    return 1.0f - static_cast<float>(bannerHeight) / static_cast<float>(screen);
}

int loadBanner::leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        // Digits are no longer added once value exceeds INT_MAX, so a long run of them cannot
        // overflow long long and the clamps below still see a value out of range: "99999999999"
        // gives INT_MAX, "-50px" gives -50.
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
