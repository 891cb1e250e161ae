#pragma once
// The exit dialog every scene after the main menu adds at z 100.

namespace engine {
class Layer;
class Menu;
}  // namespace engine

// Builds the exit-dialog layer for a scene: `menu` holds the scene's buttons, `layer` is the
// scene layer. (A stand-in for now: an empty layer that answers nothing.)
engine::Layer* createExitMenu(engine::Menu* menu, engine::Layer* layer);
