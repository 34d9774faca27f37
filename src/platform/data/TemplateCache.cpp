/*
 * Keeps shared assets in three maps, two keyed by canonical path and one by build index; a lookup
 * that misses returns null and inserts nothing.
 */
#include "platform/data/TemplateCache.h"

namespace boxpack {

std::shared_ptr<const TemplateAsset> TemplateCache::Find(const std::string& canonicalPath) const {
    auto it = checked_.find(canonicalPath);
    return it == checked_.end() ? nullptr : it->second;
}

void TemplateCache::Add(const std::string& canonicalPath,
                        std::shared_ptr<const TemplateAsset> asset) {
    // Copy here, move below: in the other order read_ would store null.
    read_[canonicalPath] = asset;
    checked_[canonicalPath] = std::move(asset);
}

std::shared_ptr<const TemplateAsset> TemplateCache::FindRead(
    const std::string& canonicalPath) const {
    auto it = read_.find(canonicalPath);
    return it == read_.end() ? nullptr : it->second;
}

void TemplateCache::AddRead(const std::string& canonicalPath,
                            std::shared_ptr<const TemplateAsset> asset) {
    // Leaves checked_ alone, so Find still misses a path entered only here.
    read_[canonicalPath] = std::move(asset);
}

std::shared_ptr<const TemplateAsset> TemplateCache::FindCheckedScene(int buildIndex) const {
    auto it = scenes_.find(buildIndex);
    return it == scenes_.end() ? nullptr : it->second;
}

void TemplateCache::AddCheckedScene(int buildIndex, std::shared_ptr<const TemplateAsset> scene) {
    // Replaces an earlier scene at this index; holders of the old pointer keep it alive.
    scenes_[buildIndex] = std::move(scene);
}

}  // namespace boxpack
