/*
 * Reports failure for any path, naming it in the optional error text.
 */
#include "platform/BuildList.h"

namespace boxpack {

bool BuildList::Read(const std::string& path, BuildList&, std::string* error) {
    if (error) *error = path + ": not implemented yet";
    return false;
}

}  // namespace boxpack
