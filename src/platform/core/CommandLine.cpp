/*
 * Sorts the arguments in one pass from left to right, handing options to `take` as they are met.
 * The first refusal ends the walk, so by then `take` may have accepted earlier options and `path`
 * may be set.
 */
#include "platform/core/CommandLine.h"

#include <algorithm>

#include "platform/core/Excerpt.h"

namespace boxpack {

bool WalkArguments(
    const std::vector<std::string>& args, std::initializer_list<std::string_view> flags,
    std::initializer_list<std::string_view> valued,
    const std::function<std::string(const std::string& name, const std::string& value)>& take,
    std::string& path, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    auto named = [](std::initializer_list<std::string_view> names, const std::string& a) {
        return std::find(names.begin(), names.end(), a) != names.end();
    };
    path.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a double dash marks an option: "-x" counts as the file.
        if (a.rfind("--", 0) != 0) {
            if (!path.empty()) return fail("more than one build or scene file: " + QuotedPath(a));
            path = a;
            continue;
        }
        std::string value;
        // Flags are looked up first, so a name in both lists takes no value.
        if (!named(flags, a)) {
            if (!named(valued, a)) return fail("unknown option " + Quoted(a));
            if (i + 1 >= args.size()) return fail(a + " needs a value");
            // The value is consumed whatever it looks like, even "--x", and the walk moves past
            // it.
            value = args[++i];
        }
        if (std::string why = take(a, value); !why.empty()) return fail(why);
    }
    return true;
}

}  // namespace boxpack
