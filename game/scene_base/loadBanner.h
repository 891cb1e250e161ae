#pragma once
// Banner-ad support of every scene: asks the host for a banner and shrinks scenes to leave
// the banner's strip free. It remembers the layer it scales.

#include <map>
#include <string>

#include "engine/scene/Scene.h"

class loadBanner : public engine::Layer {
public:
    // Asks for a banner when no height is known yet, else applies the known one to `layer`.
    void loadBannerAd(engine::Layer* layer);
    // Sends the banner request and registers the banner callback.
    void setScale();
    // Shrinks `layer` vertically for a known banner height (or asks for a banner).
    void setSceneScale(engine::Layer* layer);
    // The host's answer to a banner request; does nothing itself.
    void returnFromBanner(engine::Node* node, const std::map<std::string, std::string>& data);

protected:
    engine::Layer* bannerLayer_ = nullptr;  // the remembered layer, owned by its scene
};
