#pragma once
// Plainly labelled scenes that stand where scenes not built yet will be, so the buttons that
// lead there work and a player is never stuck: each shows its name and, when it has one, a
// button on to a scene that exists.

#include <functional>
#include <string>

#include "game/scene_base/loadAd.h"

namespace engine {
class MenuItem;
}

class StandInScene : public loadAd {
public:
    using SceneMaker = std::function<engine::Scene*()>;
    // A scene named `className` + "StandIn" for the trace, showing `title`, with a button that
    // leads to `onward()` (labelled `onwardLabel`) when one is given.
    static engine::Scene* createScene(const std::string& className, const std::string& title,
                                      SceneMaker onward = nullptr, const std::string& onwardLabel = {});
    StandInScene(std::string title, SceneMaker onward, std::string onwardLabel);
    bool init() override;

    // Where the button leads.
    void eventHandler(engine::MenuItem* sender);

private:
    std::string title_;
    SceneMaker onward_;
    std::string onwardLabel_;
};

// A new scene of the named class when the game has it, else its labelled stand-in (titled
// `title`, with a button on to the activity hub). Scenes reach their neighbours through this,
// so a neighbour that is not built yet never leaves the player stuck.
engine::Scene* sceneOrStandIn(const std::string& className, const std::string& title);
