/*
 * Forwards to exitMenu, so scenes can add the dialog without its class definition.
 */
#include "game/ads/exitMenuHook.h"

#include "game/ads/exitMenu.h"

engine::Layer* createExitMenu(engine::Menu* menu, engine::Layer* layer) { return exitMenu::createExitMenu(menu, layer); }
