/*
 * Maps a path string to its shared template asset; a miss gives null, and adding under a known
 * path replaces that entry.
 */
#include "platform/TemplateCache.h"

namespace boxpack {

std::shared_ptr<const TemplateAsset> TemplateCache::Find(const std::string& canonicalPath) const {
    auto it = templates_.find(canonicalPath);
    return it == templates_.end() ? nullptr : it->second;
}

void TemplateCache::Add(const std::string& canonicalPath,
                        std::shared_ptr<const TemplateAsset> asset) {
    templates_[canonicalPath] = std::move(asset);
}

}  // namespace boxpack
