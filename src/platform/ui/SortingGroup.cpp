/*
 * Ties the group's sorting order to the reflected name "sortingOrder".
 */
#include "platform/ui/SortingGroup.h"

namespace boxpack {

void SortingGroup::Reflect(Reflector& r) {
    r.Field("sortingOrder", sortingOrder);
}

}  // namespace boxpack
