#pragma once
// A plainly labelled scene that stands where a scene not built yet will be, so buttons that
// lead there work. It shows its name and a back-to-start note, and goes nowhere by itself.

#include <string>

#include "game/scene_base/loadAd.h"

class StandInScene : public loadAd {
public:
    // A scene named `className` + "StandIn" for the trace, showing `title`.
    static engine::Scene* createScene(const std::string& className, const std::string& title);
    explicit StandInScene(std::string title) : title_(std::move(title)) {}
    bool init() override;

private:
    std::string title_;
};
