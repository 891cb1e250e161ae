#pragma once
// Menu items made from image files: a sprite for the normal state and one for the pressed
// state; the item's size is the normal image's.

#include <string_view>

#include "engine/scene/Menu.h"

namespace engine {

// A menu item showing `normalImage`, and `selectedImage` while pressed.
MenuItem* menuItemWithImages(Engine& engine, std::string_view normalImage, std::string_view selectedImage,
                             MenuItem::Callback callback);

}  // namespace engine
