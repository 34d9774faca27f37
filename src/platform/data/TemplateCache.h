#pragma once

#include <map>
#include <memory>
#include <string>

namespace boxpack {

class TemplateAsset;

// Template files loaded so far, by canonical path; each file is read once and checked once.
// Also the scene files of a build checked whole before it runs.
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

    // The build's scene files as read and checked whole before the build runs
    // (Engine::CheckBuild), by build index: their data, kept so that loading one reads nothing
    // again. Null for an index not checked so. They go with the build list.
    std::shared_ptr<const TemplateAsset> FindCheckedScene(int buildIndex) const;
    void AddCheckedScene(int buildIndex, std::shared_ptr<const TemplateAsset> scene);
    void ClearCheckedScenes() { scenes_.clear(); }

    // Everything goes: a checked scene relies on the templates checked with it.
    void Clear() {
        checked_.clear();
        read_.clear();
        scenes_.clear();
    }

private:
    std::map<std::string, std::shared_ptr<const TemplateAsset>> checked_;
    std::map<std::string, std::shared_ptr<const TemplateAsset>> read_;
    std::map<int, std::shared_ptr<const TemplateAsset>> scenes_;
};

}  // namespace boxpack
