#include "platform/data/TemplateLoader.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/JsonFile.h"
#include "platform/data/TemplateAsset.h"
#include "platform/data/TemplateCache.h"

namespace boxpack {

namespace {

namespace fs = std::filesystem;

// One key per file however it is named (relative, through "..", through links).
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return fs::path(path).lexically_normal().string();
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

Template TemplateLoader::Read(const std::string& file, std::string& error) {
    // Before the cache: a template another build read is still outside this one.
    if (std::string outside = engine_.CheckAssetPath(file); !outside.empty()) {
        error = outside;
        return nullptr;
    }
    const std::string canonical = Canonical(file);
    if (auto cached = engine_.GetTemplates().FindRead(canonical)) return cached;
    if (auto it = read_.find(canonical); it != read_.end()) return it->second;
    Json data;
    std::string why;
    if (!ReadJsonFile(file, data, why)) {
        error = PathExcerpt(file) + ": " + why;
        return nullptr;
    }
    auto asset = std::make_shared<const TemplateAsset>(canonical, std::move(data), file);
    read_[canonical] = asset;
    return asset;
}

Template TemplateLoader::LoadChecked(const std::string& file, std::string& error) {
    if (std::string outside = engine_.CheckAssetPath(file); !outside.empty()) {
        error = outside;
        return nullptr;
    }
    const std::string canonical = Canonical(file);
    if (auto cached = engine_.GetTemplates().Find(canonical)) return cached;
    if (auto it = checked_.find(canonical); it != checked_.end()) return it->second;
    Template asset = Read(file, error);
    if (!asset || !RunsChecks()) return asset;
    // A template whose fields name itself (directly or through others) is fine: it is only a
    // value there, not copied while it is read. If the check fails, the whole read fails.
    if (checking_.count(canonical)) return asset;

    checking_.insert(canonical);
    const bool ok = checkCopy_(*this, asset, file, error);
    checking_.erase(canonical);
    if (!ok) return nullptr;
    checked_[canonical] = asset;
    return asset;
}

void TemplateLoader::Commit() {
    auto& cache = engine_.GetTemplates();
    for (auto& [path, asset] : read_) cache.AddRead(path, asset);
    for (auto& [path, asset] : checked_) cache.Add(path, asset);
    read_.clear();
    checked_.clear();
}

}  // namespace boxpack
