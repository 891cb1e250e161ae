/*
 * Makes a sprite from each image name and passes both to MenuItem::create, whose init adds them as
 * children of the item.
 */
#include "engine/scene/MenuItemImage.h"

#include "engine/scene/Sprite.h"

namespace engine {

MenuItem* menuItemWithImages(Engine& engine, std::string_view normalImage, std::string_view selectedImage,
                             MenuItem::Callback callback) {
    Sprite* normal = Sprite::create(engine, normalImage);
    Sprite* selected = Sprite::create(engine, selectedImage);
    return MenuItem::create(engine, normal, selected, std::move(callback));
}

}  // namespace engine
