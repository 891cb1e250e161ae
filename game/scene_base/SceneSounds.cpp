/*
 * Maps a scene's class name to the sound files worth decoding early. createSceneOf calls
 * preloadSceneSounds before it builds the layer; that asks soundsOfScene for the list and passes
 * each path to the audio player. The table is constant, so lookups share no changing state.
 */
#include "game/scene_base/SceneSounds.h"

#include <initializer_list>

#include "engine/media/Audio.h"
#include "engine/runtime/Engine.h"

namespace {

// One table row: a scene's own sounds, plus whether kShared is added to them.
struct SceneEntry {
    std::string_view className;
    bool activity;  // ends in the level popup and its coins
    // The list only refers to its elements. They last here because the rows are initialised in
    // place at namespace scope; a row copied from a temporary one would be left dangling.
    std::initializer_list<std::string_view> sounds;
};

// The sounds the buttons, the exit panel and the level popup play in every activity.
constexpr std::string_view kShared[] = {
    "sounds/selection.mp3", "sounds/coins.mp3",         "sounds/completion.mp3",    "sounds/level/level1.mp3",
    "sounds/level/level2.mp3", "sounds/level/level3.mp3", "sounds/level/level4.mp3", "sounds/level/level5.mp3",
    "sounds/level/level6.mp3",
};

const SceneEntry kScenes[] = {
    {"Splash", false, {"allPubSounds/brightfern-Studio.mp3"}},
    {"MainMenu", false, {"sounds/bg.mp3", "sounds/main-page/main-page.mp3", "sounds/selection.mp3"}},
    {"GamePlaySceneSelection", false, {"sounds/2nd-scene-selection/selection-sound.mp3", "sounds/selection.mp3"}},
    {"GamePlaySceneJewleryShop", true,
     {"sounds/5th-scene-floor/speaking/start.mp3", "sounds/3rd-scene-call/Page Turn Sounds.mp3",
      "sounds/3rd-scene-call/selection-on-design.mp3", "sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3"}},
    {"GamePlaySceneJewleryMaking", true,
     {"sounds/4rth-scene-machine/selection-set.mp3", "sounds/4rth-scene-machine/materail-drop-in-heart.mp3",
      "sounds/4rth-scene-machine/machine-sound.mp3", "sounds/4rth-scene-machine/expression.mp3"}},
    {"GamePlayScene_4", true, {"sounds/4rth-scene-machine/speaking/start.mp3"}},
    {"GamePlayScene_5", true,
     {"sounds/6th-scene-tube/speaking/start.mp3", "sounds/6th-scene-tube/pouring.mp3", "sounds/6th-scene-tube/liquid.mp3"}},
    {"GamePlayScene_6", true,
     {"sounds/7th-scene-machine/speaking/start.mp3", "sounds/7th-scene-machine/4-coin.mp3",
      "sounds/7th-scene-machine/machine.mp3", "sounds/7th-scene-machine/expression-6th.mp3"}},
    {"GamePlayScene_7", true, {"sounds/5th-scene-floor/speaking/start.mp3", "sounds/8th-scene/selection-7th.mp3"}},
    {"GamePlaySceneDressUp", true,
     {"sounds/8th-dressup/speaking/start.mp3", "sounds/startdress.mp3", "Sounds/9th-scene-dressup/item_selection.mp3",
      "sounds/9th-scene-dressup/speaking/dress.mp3", "sounds/9th-scene-dressup/speaking/ear rings.mp3",
      "sounds/9th-scene-dressup/speaking/hair clip.mp3", "sounds/9th-scene-dressup/speaking/necklace.mp3",
      "sounds/camera.mp3"}},
    {"GamePlaySceneSnapShot", true, {"sounds/camera.mp3"}},
};

}  // namespace

std::vector<std::string_view> soundsOfScene(std::string_view className) {
    for (const SceneEntry& e : kScenes) {
        if (e.className != className) continue;
        // Works on a copy, so the table stays unchanged. GamePlayScene_4 gives 1 own sound + 9
        // shared = 10, while Splash gives just its 1.
        std::vector<std::string_view> out(e.sounds);
        if (e.activity) out.insert(out.end(), std::begin(kShared), std::end(kShared));
        return out;
    }
    return {};
}

void preloadSceneSounds(engine::Engine& engine, std::string_view className) {
    // An unknown class gives an empty list, so nothing is requested and the scene is still built.
    for (std::string_view file : soundsOfScene(className)) engine.audio().preload(file);
}
