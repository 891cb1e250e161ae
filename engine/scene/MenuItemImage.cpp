#include "engine/scene/MenuItemImage.h"

#include "engine/scene/Sprite.h"

namespace engine {

MenuItem* menuItemWithImages(std::string_view normalImage, std::string_view selectedImage,
                             MenuItem::Callback callback) {
    Sprite* normal = Sprite::create(normalImage);
    Sprite* selected = Sprite::create(selectedImage);
    return MenuItem::create(normal, selected, std::move(callback));
}

}  // namespace engine
