// The output folder of the generator: every file goes through here, so folders are made
// on demand and a failed write is remembered.
#pragma once

#include "tools/assetgen/Canvas.h"

#include <filesystem>
#include <functional>
#include <string>

namespace assetgen {

class Pack {
public:
    explicit Pack(std::filesystem::path root) : root_(std::move(root)) {}

    // Draws a w x h picture and writes it as PNG at the relative path.
    void png(const std::string& rel, int w, int h, const std::function<void(Canvas&)>& draw);
    // Writes text as it is.
    void file(const std::string& rel, const std::string& content);
    // Copies an existing file.
    void copy(const std::string& rel, const std::filesystem::path& src);

    bool ok() const { return ok_; }
    int count() const { return count_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path prepare(const std::string& rel);
    void fail(const std::string& rel, const std::string& why);

    std::filesystem::path root_;
    bool ok_ = true;
    int count_ = 0;
};

// Picture groups, one per area of the game.
void makeCommon(Pack& pack);
void makeFront(Pack& pack);
void makeShop(Pack& pack);
void makeMaking(Pack& pack);
void makeMachines(Pack& pack);
void makeDressUp(Pack& pack);
void makeGate(Pack& pack);
void makeEffects(Pack& pack);
void makeTimelines(Pack& pack);
// The promotion server's pictures (a separate output folder).
void makePromo(Pack& pack);

}  // namespace assetgen
