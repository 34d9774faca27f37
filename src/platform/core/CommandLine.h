#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace boxpack {

// Walks a command line of at most one file argument and options. An option named in `flags`
// stands alone; one named in `valued` takes the next argument as its value; any other is
// refused. `take(name, value)` accepts an option (value empty for a flag) or returns why not.
// False with the message in *error (a second file, an unknown option, a missing value, or what
// `take` said); `path` is left empty when no file was given.
bool WalkArguments(
    const std::vector<std::string>& args, std::initializer_list<std::string_view> flags,
    std::initializer_list<std::string_view> valued,
    const std::function<std::string(const std::string& name, const std::string& value)>& take,
    std::string& path, std::string* error);

}  // namespace boxpack
