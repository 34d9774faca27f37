#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/data/Reflection.h"

namespace boxpack {

// A template file, read and checked: a node tree that Instantiate copies. Immutable once made;
// shared by the template cache and every field that names it.
class TemplateAsset {
public:
    TemplateAsset(std::string file, Json root, std::string name = {})
        : file_(std::move(file)), root_(std::move(root)), name_(std::move(name)) {
        if (name_.empty()) name_ = file_;
    }
    // Canonical path of the file.
    const std::string& File() const { return file_; }
    // The template's root node entry, as written in the file.
    const Json& Root() const { return root_; }
    // The path the file was first named by, for messages.
    const std::string& Name() const { return name_; }

private:
    std::string file_;
    Json root_;
    std::string name_;
};

}  // namespace boxpack
