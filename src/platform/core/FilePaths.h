#pragma once

#include <string>

namespace boxpack {

// A path as one absolute name: made absolute and lexically normal ("a/./b/../c" is "a/c").
// Links are not followed: a link inside a folder belongs to that folder.
std::string AbsolutePath(const std::string& path);

// Whether `file` is `folder` itself or lies below it, both taken through AbsolutePath.
bool IsWithinFolder(const std::string& file, const std::string& folder);

}  // namespace boxpack
