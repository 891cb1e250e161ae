#pragma once
// The grown-up gate that stands before a link out of the game while the parental_gate
// setting is on. It covers the running scene with a panel asking for the answer to a sum
// written in words ("forty-two plus seventeen"), entered on a keypad of digits: a child
// who cannot read yet cannot pass it by chance, and the sum is drawn anew from the engine's
// seeded random source at every opening, so it cannot be learnt. A spoken line asks the
// child to fetch a grown-up.
//
// The right answer closes the gate and only then runs what was waiting (the link). A wrong
// answer shakes the panel, shows the digits in red and plays a falling tone, then closes the
// gate after kWrongAnswerSeconds; it, the close button and the back key run nothing. The gate writes no
// stored key and touches no node of the scene: it takes every touch and every key through
// listeners of its own that come before all others, so the scene under it (its touch gate
// "touchState", its menus, its panels) stays exactly as it was.

#include <array>
#include <functional>
#include <string>

#include "engine/core/Ref.h"
#include "engine/media/Audio.h"
#include "engine/scene/Scene.h"

namespace engine {
class Engine;
class KeyListener;
class Label;
class Sprite;
class TouchListener;
enum class KeyCode;
}  // namespace engine

class ParentalGate : public engine::Layer {
public:
    using Passed = std::function<void()>;

    // The pictures and the voice line, in the asset pack.
    static constexpr const char* kShadeImage = "gate/shade.png";
    static constexpr const char* kPanelImage = "gate/panel.png";
    static constexpr const char* kSlotImage = "gate/slot.png";
    static constexpr const char* kCloseImage = "gate/close.png";
    static constexpr const char* kKeyImagePattern = "gate/key_%d.png";
    static constexpr const char* kVoiceLine = "sounds/gate/ask_grown_up.mp3";
    static constexpr const char* kWrongSound = "sounds/gate/wrong.mp3";
    // How long a wrong answer shows before the gate closes.
    static constexpr double kWrongAnswerSeconds = 0.7;
    // The node name of the gate in the scene.
    static constexpr const char* kNodeName = "parentalGate";
    // Key indices: the digits 0 to 9, then the close button.
    static constexpr int kCloseKey = 10;

    // Puts a new gate over the engine's running scene; `passed` runs once, if and when the right
    // answer is given. nullptr (logged, and `passed` never runs) when no scene is running or
    // a gate is already up in it.
    static ParentalGate* open(engine::Engine& engine, Passed passed);
    // The gate over the engine's running scene, or nullptr.
    static ParentalGate* current(engine::Engine& engine);

    ParentalGate(engine::Engine& engine, Passed passed);
    ~ParentalGate() override;
    bool init() override;
    void onExit() override;
    const char* typeName() const override { return "ParentalGate"; }

    // What a tap on a key does: a digit is entered (the answer is checked once it has as many
    // digits as the right one); the close key closes the gate. Keys do nothing while a wrong
    // answer shows.
    void press(int key);
    // Asks the sum first + second (init draws it from the engine's random source): writes the
    // question and sets it in the largest size up to the usual one that fits the panel.
    void ask(int first, int second);

    // ---- state, for tests
    int first() const { return first_; }
    int second() const { return second_; }
    int answer() const { return first_ + second_; }
    const std::string& question() const { return question_; }
    const std::string& typed() const { return typed_; }
    bool showingWrongAnswer() const { return wrong_; }
    engine::Label* titleLabel() const { return title_; }
    engine::Label* questionLabel() const { return questionLabel_; }
    engine::Sprite* slot() const { return slot_; }
    engine::Label* typedLabel() const { return typedLabel_; }
    // The centre of a key in design points.
    engine::Vec2 keyCentre(int key) const;

private:
    // The key under a point in design points, or -1.
    int keyAt(engine::Vec2 point) const;
    // Removes the gate from the scene; with `pass` the waiting work runs afterwards.
    void finish(bool pass, const char* why);
    void removeListeners();
    void showTyped();
    void showWrongAnswer();

    Passed passed_;
    int first_ = 0, second_ = 0;
    std::string question_;
    std::string typed_;
    bool finished_ = false;
    bool wrong_ = false;
    int pressedKey_ = -1;
    std::array<engine::Sprite*, 11> keys_{};
    engine::Node* box_ = nullptr;
    engine::Label* title_ = nullptr;
    engine::Label* questionLabel_ = nullptr;
    engine::Sprite* slot_ = nullptr;
    engine::Label* typedLabel_ = nullptr;
    engine::EffectId voice_ = 0;
    engine::RefPtr<engine::TouchListener> touchListener_;
    engine::RefPtr<engine::KeyListener> keyListener_;
};

// A number from 0 to 99 in English words ("forty-two").
std::string numberInWords(int n);
