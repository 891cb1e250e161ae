// assetgen: draws every picture, writes every frame list, particle file and timeline file
// of the game into an asset folder, and the promotion server's pictures into another.
// Sounds are made by sounds.sh beside this file.
//
//   assetgen --assets DIR --promo DIR --font TTF [--font-license TEXT] [--captions]
//   assetgen --seal DIR
//   assetgen --zip DIR OUT [--under PREFIX]
//
// --seal writes the finished pack's manifest (DIR/pack.manifest: every file with its size and
// checksum), which the game checks the pack against; --zip writes the pack as a zip archive,
// each file under PREFIX (e.g. assets/, as in an app package).
//
// --captions writes every picture with a small pill naming its role ("customer", "dress 2"),
// for checking layouts on screen; the shipped pack is made without it.
#include "tools/assetgen/Pack.h"
#include "tools/assetgen/Seal.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Removes what an earlier run left, so that a picture dropped from the pack does not linger.
// Sounds are left alone: sounds.sh owns them.
void removeStaleFiles(const std::filesystem::path& root) {
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return;
    std::vector<std::filesystem::path> stale;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() != ".mp3") stale.push_back(it->path());
    }
    for (const auto& p : stale) std::filesystem::remove(p, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: assetgen --assets DIR --promo DIR --font TTF [--font-license FILE] [--captions]\n"
        "       assetgen --seal DIR\n"
        "       assetgen --zip DIR OUT [--under PREFIX]\n";
    if (argc == 3 && !std::strcmp(argv[1], "--seal")) return assetgen::writeManifest(argv[2]) ? 0 : 1;
    if ((argc == 4 || (argc == 6 && !std::strcmp(argv[4], "--under"))) && !std::strcmp(argv[1], "--zip")) {
        std::string under = argc == 6 ? argv[5] : "";
        if (!under.empty() && under.back() != '/') under += '/';  // a folder inside the archive
        return assetgen::writeZip(argv[2], argv[3], under) ? 0 : 1;
    }
    if (argc > 1 && (!std::strcmp(argv[1], "--seal") || !std::strcmp(argv[1], "--zip"))) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string assets, promo, font, license;
    bool captions = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        std::string* value = !std::strcmp(a, "--assets")         ? &assets
                             : !std::strcmp(a, "--promo")        ? &promo
                             : !std::strcmp(a, "--font")         ? &font
                             : !std::strcmp(a, "--font-license") ? &license
                                                                 : nullptr;
        if (value && i + 1 < argc) {
            *value = argv[++i];
        } else if (!std::strcmp(a, "--captions")) {
            captions = true;
        } else {
            std::fprintf(stderr, "assetgen: %s %s\n", value ? "needs a value:" : "unknown option", a);
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (assets.empty() || promo.empty() || font.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!assetgen::loadFont(font)) return 1;
    assetgen::setCaptions(captions);

    removeStaleFiles(assets);
    removeStaleFiles(promo);
    assetgen::Pack pack(assets);
    // The game's label font is a freely licensed bold sans face, shipped with its licence.
    pack.copy("fonts/ARLRDBD_0.TTF", font);
    if (!license.empty()) pack.copy("fonts/ARLRDBD_0-LICENSE.txt", license);
    assetgen::makeCommon(pack);
    assetgen::makeFront(pack);
    assetgen::makeShop(pack);
    assetgen::makeMaking(pack);
    assetgen::makeMachines(pack);
    assetgen::makeDressUp(pack);
    assetgen::makeGate(pack);
    assetgen::makeEffects(pack);
    assetgen::makeTimelines(pack);

    assetgen::Pack promoPack(promo);
    assetgen::makePromo(promoPack);

    std::printf("assetgen: %d asset files, %d promotion pictures\n", pack.count(), promoPack.count());
    return pack.ok() && promoPack.ok() ? 0 : 1;
}
