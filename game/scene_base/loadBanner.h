#pragma once
// Banner-ad support of every scene: asks the host for a banner, and once the host has
// reported the banner's height, shrinks scenes vertically so that a strip of that height
// stays free at the top of the screen. It remembers the layer it scales.

#include <string>

#include "engine/core/Ref.h"
#include "engine/scene/Scene.h"
#include "game/bridge/HostBridge.h"

namespace engine {
class Engine;
class Stage;
}  // namespace engine

class loadBanner : public engine::Layer {
public:
    using engine::Layer::Layer;
    // Asks for a banner when no height is known yet, else applies the known one to `layer`.
    void loadBannerAd(engine::Layer* layer);
    // Sends the banner request and registers the banner callback on the remembered layer.
    void setScale();
    // With a known banner height: shows the banner and shrinks `layer` (anchor at its bottom
    // edge) to leave the banner's strip free. Without one: asks for a banner if banners are
    // allowed.
    void setSceneScale(engine::Layer* layer);
    // The host's answer to a banner request; does nothing itself.
    void returnFromBanner(engine::Node* node, const HostDictionary& data);

    // The ad-size report: the host told the banner's height (the leading decimal integer of
    // `bundleid`, 0 when there is none). Stores it for every later setSceneScale and hides
    // the banner; no layer is rescaled now.
    static void adSizeReport(engine::Engine& engine, const std::string& bundleid);
    // Makes adSizeReport the ad-size handler of the engine's bridge.
    static void reportAdSizesTo(engine::Engine& engine);
    // The screen height in pixels: the view's vertical scale times the drawing height that
    // scenes read (the design height), truncated.
    static int screenHeight(const engine::Stage& stage);
    // The vertical scale that leaves `bannerHeight` pixels free on a screen `screenHeight`
    // pixels high, in single precision. A height that is negative or not smaller than the
    // screen leaves the scene at full height.
    static float scaleFor(int bannerHeight, int screenHeight);
    // The leading decimal integer of a text (optional blanks and sign), 0 when there is none.
    static int leadingInteger(const std::string& text);

protected:
    engine::WeakRef<engine::Layer> bannerLayer_;  // the remembered layer, owned by its scene
};
