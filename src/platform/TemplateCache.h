#pragma once

#include <map>
#include <memory>
#include <string>

namespace boxpack {

class TemplateAsset;

// Template files loaded so far, by canonical path; each file is read and checked once.
class TemplateCache {
public:
    std::shared_ptr<const TemplateAsset> Find(const std::string& canonicalPath) const;
    void Add(const std::string& canonicalPath, std::shared_ptr<const TemplateAsset> asset);
    void Clear() { templates_.clear(); }

private:
    std::map<std::string, std::shared_ptr<const TemplateAsset>> templates_;
};

}  // namespace boxpack
