#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/string_cast.hpp>
#include <ostream>

// Vectors and quaternions in test failures as "vec3(1.000000, 2.000000, 3.000000)", not as
// bytes. GoogleTest finds these by argument-dependent lookup, so they live in glm's namespace.
namespace glm {
template <length_t L, typename T, qualifier Q>
void PrintTo(const vec<L, T, Q>& v, std::ostream* os) {
    *os << glm::to_string(v);
}
template <typename T, qualifier Q>
void PrintTo(const qua<T, Q>& q, std::ostream* os) {
    *os << glm::to_string(q);
}
}  // namespace glm
