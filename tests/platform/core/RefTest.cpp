#include "platform/core/Ref.h"

#include <gtest/gtest.h>

#include "platform/core/Object.h"

namespace boxpack::test {
namespace {

TEST(RefTest, HandleOfAStackObjectGoesAbsentWithIt) {
    struct Thing : Object {};
    Ref<Thing> ref;
    {
        Thing t;
        ref = &t;
        EXPECT_EQ(ref.Get(), &t);
    }
    EXPECT_FALSE(ref);
    Thing reuse;  // may take the same slot: the old handle must still read as absent
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace boxpack::test
