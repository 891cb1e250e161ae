#pragma once
// The exit dialog every scene after the main menu adds at z 100.

namespace engine {
class Layer;
class Menu;
}  // namespace engine

// Builds the exit-dialog layer (an exitMenu) for a scene: `menu` holds the scene's buttons,
// `layer` is the scene layer. nullptr when the layer cannot be built.
engine::Layer* createExitMenu(engine::Menu* menu, engine::Layer* layer);
