#pragma once

#include <map>
#include <memory>
#include <string>

namespace boxpack {

class TemplateAsset;

// Template files loaded so far, by canonical path; each file is read once and checked once.
// A file can be read without being checked on its own: a template used as nodes of another
// file is checked as part of that file, and only a checked template can be handed out.
class TemplateCache {
public:
    // The checked template at this path, or null.
    std::shared_ptr<const TemplateAsset> Find(const std::string& canonicalPath) const;
    // Adds a checked template (it also counts as read).
    void Add(const std::string& canonicalPath, std::shared_ptr<const TemplateAsset> asset);
    // The template read from this path, checked or not; null when never read.
    std::shared_ptr<const TemplateAsset> FindRead(const std::string& canonicalPath) const;
    void AddRead(const std::string& canonicalPath, std::shared_ptr<const TemplateAsset> asset);
    size_t CheckedCount() const { return checked_.size(); }
    size_t ReadCount() const { return read_.size(); }
    void Clear() {
        checked_.clear();
        read_.clear();
    }

private:
    std::map<std::string, std::shared_ptr<const TemplateAsset>> checked_;
    std::map<std::string, std::shared_ptr<const TemplateAsset>> read_;
};

}  // namespace boxpack
