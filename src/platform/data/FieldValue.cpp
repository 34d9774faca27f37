/*
 * Reads JSON values into reflected fields and words the errors about them. ReadFieldValue leaves
 * the reading to the field's codec, then holds the number now in the field against its bounds;
 * MissingFieldMessage reports a required field that is still null. Both return an empty string
 * when there is nothing to report.
 */
#include "platform/data/FieldValue.h"

#include <nlohmann/json.hpp>

#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"

namespace boxpack {

namespace {

constexpr size_t kDescribeLength = 40;

// Writes at most about `budget` characters of `value` to `out`.
void DescribeInto(const Json& value, std::string& out, size_t budget) {
    // Each level of nesting adds a bracket before it goes deeper, so with a budget of 40 the
    // recursion ends after about 41 levels, however deep the value is.
    if (out.size() > budget) return;
    if (value.is_array() || value.is_object()) {
        const bool array = value.is_array();
        out += array ? "[" : "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() <= budget; ++it) {
            if (!first) out += ",";
            first = false;
            if (!array) out += Json(it.key()).dump() + ":";
            DescribeInto(*it, out, budget);
        }
        out += array ? "]" : "}";
        return;
    }
    // A single value is written whole, so a long string can overshoot the budget; Describe cuts it
    // afterwards.
    out += value.dump();
}

std::string FieldMessage(const FieldInfo& field, const std::string& why) {
    return "field '" + std::string(field.name) + "': " + why;
}

}  // namespace

std::string Describe(const Json& value) {
    std::string text;
    DescribeInto(value, text, kDescribeLength);
    // JSON escapes only the controls below 0x20: the excerpt escapes DEL and C1 controls too,
    // and cuts a long text on a character, never inside one.
    return Excerpt(text, text.size() > kDescribeLength ? kDescribeLength - 3 : kDescribeLength);
}

std::string ReadFieldValue(const FieldInfo& field, const Json& value, ReadContext& ctx) {
    // Drops any earlier error, so that a text found after a failed read comes from this codec.
    ctx.ClearError();
    if (!field.codec->Read(value, field.address, ctx)) {
        const std::string why =
            ctx.Error().empty() ? "expected " + field.codec->Expected() + ", got " + Describe(value)
                                : ctx.Error();
        ctx.ClearError();
        return FieldMessage(field, why);
    }
    // The codec has already written by now, so a field reported as out of range holds the refused
    // number. The bounds are inclusive: with 0 to 10, 10 passes and 10.5 does not.
    const std::optional<double> number = field.codec->Number(field.address);
    const FieldOptions& o = field.options;
    if (!number || !((o.min && *number < *o.min) || (o.max && *number > *o.max))) return {};
    std::string range;
    if (o.min && o.max)
        range = "between " + NumberText(*o.min) + " and " + NumberText(*o.max);
    else if (o.min)
        range = "at least " + NumberText(*o.min);
    else
        range = "at most " + NumberText(*o.max);
    return FieldMessage(field, Describe(value) + " is out of range (" + range + ")");
}

std::string MissingFieldMessage(const FieldInfo& field) {
    // Looks at the field and not at the JSON, so call it after the fields have been read.
    if (!field.options.required || !field.codec->IsNull(field.address)) return {};
    return FieldMessage(field, "missing, expected " + field.codec->Expected());
}

}  // namespace boxpack
