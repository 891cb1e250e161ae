#include "game/scene_base/loadBanner.h"

// Stand-ins until the host bridge and the banner logic are in place: the hooks are called at
// the right moments and do nothing yet.

void loadBanner::loadBannerAd(engine::Layer* layer) { bannerLayer_ = layer; }

void loadBanner::setScale() {}

void loadBanner::setSceneScale(engine::Layer* layer) {}

void loadBanner::returnFromBanner(engine::Node*, const std::map<std::string, std::string>&) {}
