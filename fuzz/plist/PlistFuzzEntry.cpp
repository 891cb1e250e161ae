/*
 * Feeds one input through two readers and aborts when a promise is broken. The bytes are first
 * parsed as a property list, then the same text goes to a frame cache made fresh for this call, so
 * frames of an earlier input cannot answer its lookups. The parsed list supplies the names to look
 * up there. A blank sheet on disk and its texture cache are built on the first call and shared by
 * later ones.
 */
#include "fuzz/plist/PlistFuzzEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/PropertyList.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

namespace sparklefuzz {

namespace {

struct Sheet {
    std::string folder;
    engine::FileSystem files;
    std::unique_ptr<engine::TextureCache> textures;

    Sheet() {
        engine::setLogToStderr(false);
        // The process id keeps parallel runs apart; otherwise one could remove the sheet another
        // still uses.
        folder = (std::filesystem::temp_directory_path() / ("sparkle_fuzz_plist_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        auto png = engine::encodePng(engine::Image::blank(64, 32));
        if (!png) std::abort();
        FILE* f = std::fopen((folder + "/sheet.png").c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(png->data(), 1, png->size(), f);
        std::fclose(f);
        files.setAssetRoot(folder);
        textures = std::make_unique<engine::TextureCache>(files);
    }
    ~Sheet() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

int fuzzPlist(const uint8_t* data, size_t size) {
    static Sheet sheet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto value = engine::parsePropertyList(text, error);
    if (!value && error.empty()) std::abort();  // a rejection must say why
    if (value && !value->isDict()) std::abort();

    engine::SpriteFrameCache frames(*sheet.textures);
    frames.addFrameListText(text, sheet.folder, "fuzz.plist");
    if (value) {
        if (const auto* list = value->find("frames"); list && list->isDict()) {
            for (const std::string& name : list->keys()) {
                const engine::SpriteFrame* f = frames.frame(name);
                // A listed name without a loaded frame is accepted.
                if (!f) continue;
                const auto& r = f->rect();
                // Touching the edge is allowed: at texture width 64, x 60 with width 4 passes,
                // width 5 aborts.
                if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > f->texture()->width() ||
                    r.y + r.height > f->texture()->height())
                    std::abort();
            }
        }
    }
    return 0;
}

}  // namespace sparklefuzz
