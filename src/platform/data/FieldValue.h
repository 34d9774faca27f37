#pragma once

#include <string>

#include "platform/data/Reflection.h"

namespace boxpack {

// The one wording of data errors about values, for every reader of data: scene files,
// templates, materials, meshes and the fields of components read by reflection.

// A short text of a value for messages: its JSON as written, cut to about 40 characters
// ("[1,0]", "\"big\"", "{\"a\":[1,2,3],\"b\":..."). Only what is shown is walked, so a value
// nested thousands deep costs no more than a short one.
std::string Describe(const Json& value);

// Reads `value` into `field` through the field's codec, then checks the number read against the
// field's range. Empty when both pass; otherwise the message "field 'name': " followed by the
// codec's own reason (from `ctx`), "expected <kind>, got <value>" or "<value> is out of range
// (between 0 and 10)" (bounds as NumberText writes them). Leaves no error in `ctx`.
std::string ReadFieldValue(const FieldInfo& field, const Json& value, ReadContext& ctx);

// Empty unless `field` is required and unset; then "field 'name': missing, expected <kind>".
std::string MissingFieldMessage(const FieldInfo& field);

}  // namespace boxpack
