/*
 * Both calls return at once and leave the engine untouched.
 */
#include "platform/Input.h"

namespace boxpack {

void Input::Dispatch(Engine&) {}
void Input::Clear() {}

}  // namespace boxpack
