#include "game/scene_base/loadAd.h"

// Stand-ins until the interstitial sequence is in place: the scene layer and menu are
// remembered, no overlay is shown and nothing is sent to the host.

void loadAd::loadInterAd(engine::Layer* layer, engine::Menu* menu) {
    adLayer_ = layer;
    adMenu_ = menu;
    showImage();
}

void loadAd::showImage() {}

void loadAd::returnFromAD(engine::Node*, const std::map<std::string, std::string>&) {}

void loadAd::onCloseReturn(engine::Node*, const std::map<std::string, std::string>&) {}
