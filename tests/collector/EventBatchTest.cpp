/*
 * Feeds JSON bodies to EventBatch::Parse and checks the status, the error text and the events that
 * come back, then sends parsed events through EventBatch::ToJson and compares the result with the
 * input. Most bodies grow from Started(), a valid event that a test patches with update() or
 * erase() and Body() wraps in an "events" list. Spoil() edits the dumped text instead, because
 * nlohmann's dump() throws on strings that are not UTF-8, so such a body can't be built as a Json
 * value. Ranges are checked from both sides: the accepted edges in one test, values just past many
 * of them in the refusal table.
 */
#include "collector/EventBatch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace boxpack::test {
namespace {

using collector::EventBatch;
using Json = nlohmann::json;

// 32 lowercase hex digits, the form Parse demands of id, session and install. kInstall has a
// different value, so the ToJson comparison would notice an install written in place of an id.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kInstall = "fedcba9876543210fedcba9876543210";

// A good level_started event, to be spoiled one field at a time.
Json Started() {
    // The kind and the level belong together: a design event made from this one must erase "level"
    // first, or Parse refuses it.
    return {{"id", kId},      {"seq", 41},          {"time", "2026-12-24T13:07:08.123Z"},
            {"session", kId}, {"build", "0.1.0"},   {"kind", "level_started"},
            {"level", 3},     {"install", kInstall}};
}

std::string Body(const Json& event) {
    // The braces around event make a one-element array, while the outer pair, starting with a
    // string, becomes an object: {"events":[{...}]}.
    return Json{{"events", {event}}}.dump();
}

// body with its first `what` replaced by `with`.
std::string Spoil(std::string body, const std::string& what, const std::string& with) {
    // `what` must occur in body: find() would otherwise give npos and replace() would throw
    // std::out_of_range.
    return body.replace(body.find(what), what.size(), with);
}

// Sends one batch that mixes all four kinds, older events with fewer fields and newer ones with
// more. Each event is copied from an earlier one, so the order of the edits decides which fields
// it inherits.
TEST(EventBatchTest, TakesEveryKindTheGameSends) {
    Json completed = Started();
    completed.erase("level");
    completed["kind"] = "level_completed";
    // Copied after "level" was erased, as a design event may not carry one.
    Json design = completed;
    design["kind"] = "design";
    design["name"] = "Success_Level3_MC_4";
    // An explicit null is accepted for value and comes out as nullopt, whereas a null session is
    // refused in the table further down.
    design["value"] = nullptr;
    Json old = completed;  // queue lines written before sessions and builds were recorded
    old.erase("session");
    old.erase("build");
    // The play as the game says it now: scene and layer from the start on, moves at the end.
    Json started = Started();
    started.update({{"scene", "Level 3"}, {"layer", 2}});
    // Copied after the update, so the failed play inherits scene and layer along with level 3.
    Json failed = started;
    failed.update({{"kind", "level_failed"}, {"moves", 14}, {"budget", 14}});
    const EventBatch::Result r = EventBatch::Parse(
        Json{{"events", {Started(), completed, design, old, started, failed}}}.dump());
    ASSERT_EQ(r.status, 200) << r.error;
    // ASSERT rather than EXPECT, since the lines below index r.events and would read past its end
    // if events were lacking.
    ASSERT_EQ(r.events.size(), 6u);
    // Events keep the order of the list, so index 3 is `old` and index 5 is `failed`. A field
    // missing from the event must read as nullopt, not as zero or an empty text.
    EXPECT_EQ(r.events[0].level, 3);
    EXPECT_EQ(r.events[0].seq, 41);
    EXPECT_EQ(r.events[0].scene, std::nullopt);
    EXPECT_EQ(r.events[0].layer, std::nullopt);
    EXPECT_EQ(r.events[1].level, std::nullopt);
    EXPECT_EQ(r.events[1].moves, std::nullopt);
    EXPECT_EQ(r.events[2].name, "Success_Level3_MC_4");
    EXPECT_EQ(r.events[2].value, std::nullopt);
    EXPECT_EQ(r.events[3].session, std::nullopt);
    EXPECT_EQ(r.events[3].build, std::nullopt);
    EXPECT_EQ(r.events[4].scene, "Level 3");
    EXPECT_EQ(r.events[4].layer, 2);
    EXPECT_EQ(r.events[5].level, 3);
    EXPECT_EQ(r.events[5].layer, 2);
    EXPECT_EQ(r.events[5].moves, 14);
    EXPECT_EQ(r.events[5].budget, 14);
    // An empty list is a valid batch, not an error.
    EXPECT_EQ(EventBatch::Parse(R"({"events": []})").status, 200);
}

// The largest seq, the extremes of a level and of a time, a leap day: all taken, so that nothing
// the game can send is refused and dropped.
TEST(EventBatchTest, TakesTheEdgesOfEveryRange) {
    // Each entry is a patch laid over Started(). The largest seq is 2^53 - 1 = 9007199254740991,
    // and 2^53 itself is refused in the next test. Level takes negative numbers down to INT32_MIN,
    // while layer, moves and budget start at 0. Texts are measured in bytes: 4096 pass, 4097 do
    // not.
    const Json cases[] = {
        {{"seq", (int64_t{1} << 53) - 1}},
        {{"level", INT32_MIN}},
        {{"level", INT32_MAX}},
        {{"time", "2028-02-29T23:59:59.999Z"}},
        {{"time", "0001-01-01T00:00:00.000Z"}},
        {{"build", std::string(4096, 'b')}},
        {{"build", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xa6"}},
        {{"scene", std::string(4096, 's')}},
        {{"scene", ""}},
        {{"layer", 0}},
        {{"layer", INT32_MAX}},
        {{"kind", "level_completed"}, {"moves", 0}, {"budget", 0}},
        {{"kind", "level_failed"}, {"moves", INT32_MAX}, {"budget", INT32_MAX}},
    };
    for (const Json& change : cases) {
        SCOPED_TRACE(change.dump());
        // A fresh event per case, so that one patch can't carry over into the next.
        Json e = Started();
        e.update(change);
        const EventBatch::Result r = EventBatch::Parse(Body(e));
        EXPECT_EQ(r.status, 200) << r.error;
    }
}

TEST(EventBatchTest, RefusesNamingTheFieldAndWhatWasExpected) {
    // Adds or overwrites fields and keeps the rest. Setting only the kind to design therefore
    // leaves level 3 in place and draws the error about level, which is why the case for a design
    // event's scene spells out its own event.
    const auto with = [](Json change) {
        Json e = Started();
        e.update(change);
        return Body(e);
    };
    // Removes one required field, so the error must name the event and the missing field.
    const auto without = [](const char* field) {
        Json e = Started();
        e.erase(field);
        return Body(e);
    };
    // error holds the start of the message expected, so a row may leave out the tail. Positions
    // count from byte 1: a body cut to 60 bytes ends inside the id's text and is reported at byte
    // 61, one past its end. Depth counts the body, the list and the event as three levels, so the
    // list in "level": [1] is a fourth and is refused.
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {with({{"colour", "red"}}), "events[0]: unknown field \"colour\""},
        {with({{"id", "0123456789ABCDEF0123456789ABCDEF"}}),
         "events[0].id: expected 32 lowercase hex digits, got the text "
         "\"0123456789ABCDEF0123456789ABCDEF\""},
        {with({{"id", 7}}), "events[0].id: expected 32 lowercase hex digits, got a number"},
        {with({{"seq", 0}}), "events[0].seq: expected an integer from 1 to 2^53 - 1, got a number"},
        {with({{"seq", int64_t{1} << 53}}), "events[0].seq: expected an integer from 1"},
        {with({{"seq", 4.5}}),
         "events[0].seq: expected an integer from 1 to 2^53 - 1, got a number with a fraction"},
        {with({{"seq", "41"}}),
         "events[0].seq: expected an integer from 1 to 2^53 - 1, got the text \"41\""},
        {with({{"time", "2026-12-24 13:07:08.123Z"}}), "events[0].time: expected a UTC time"},
        {with({{"time", "2026-02-29T13:07:08.123Z"}}), "events[0].time: expected a UTC time"},
        {with({{"time", "2026-12-24T24:00:00.000Z"}}), "events[0].time: expected a UTC time"},
        {with({{"time", "2026-12-24T13:07:08.123+01:00"}}), "events[0].time: expected a UTC time"},
        {with({{"session", nullptr}}),
         "events[0].session: expected 32 lowercase hex digits, got null"},
        {with({{"install", std::string(31, 'a')}}),
         "events[0].install: expected 32 lowercase hex digits"},
        {with({{"kind", "level_won"}}),
         "events[0].kind: expected level_started, level_completed, level_failed or design, got the "
         "text \"level_won\""},
        {with({{"level", 2147483648}}), "events[0].level: expected an integer in the 32-bit range"},
        {with({{"level", true}}),
         "events[0].level: expected an integer in the 32-bit range, got a boolean"},
        {with({{"build", std::string(4097, 'b')}}),
         "events[0].build: expected a text of at most 4096 bytes"},
        {with({{"build", std::string("a\0b", 3)}}),
         "events[0].build: expected a text of at most 4096 bytes without NUL, got the text "
         "\"a\\x00b\""},
        {with({{"name", "x"}, {"value", 1}}), "events[0].name: only a design event has one"},
        {with({{"kind", "design"}, {"name", "n"}, {"value", 1}}),
         "events[0].level: only a level event has one"},
        {Body({{"id", kId},
               {"seq", 1},
               {"time", "2026-12-24T13:07:08.123Z"},
               {"install", kInstall},
               {"kind", "design"},
               {"name", "n"},
               {"value", 1},
               {"scene", "Level 1"}}),
         "events[0].scene: only a level event has one"},
        {with({{"moves", 3}}),
         "events[0].moves: only a level_completed or level_failed event has one"},
        {with({{"budget", 3}}),
         "events[0].budget: only a level_completed or level_failed event has one"},
        {with({{"scene", 5}}),
         "events[0].scene: expected a text of at most 4096 bytes without NUL, got a number"},
        {with({{"scene", std::string(4097, 's')}}),
         "events[0].scene: expected a text of at most 4096 bytes"},
        {with({{"layer", -1}}),
         "events[0].layer: expected an integer from 0 to 2^31 - 1, got a number"},
        {with({{"layer", "2"}}),
         "events[0].layer: expected an integer from 0 to 2^31 - 1, got the text \"2\""},
        {with({{"kind", "level_failed"}, {"moves", 2147483648}}),
         "events[0].moves: expected an integer from 0 to 2^31 - 1"},
        {with({{"kind", "level_completed"}, {"budget", 1.5}}),
         "events[0].budget: expected an integer from 0 to 2^31 - 1, got a number with a fraction"},
        {without("level"), "events[0]: no \"level\""},
        {without("id"), "events[0]: no \"id\" (32 lowercase hex digits)"},
        {without("seq"), "events[0]: no \"seq\""},
        {without("time"), "events[0]: no \"time\""},
        {without("install"), "events[0]: no \"install\""},
        {without("kind"), "events[0]: no \"kind\""},
        {Json{{"events", {Started(), 5}}}.dump(),
         "events[1]: expected an event object, got a number"},
        {Json{{"events", Started()}}.dump(), "events: expected a list of events, got an object"},
        {Json{{"events", {Started()}}, {"more", 1}}.dump(), "the body: unknown field \"more\""},
        {"{}", "the body: no \"events\""},
        {"[]", "the body: expected {\"events\": [...]}, got a list"},
        {Json{{"events", std::vector<Json>(51, Started())}}.dump(),
         "events: 51 events, more than 50 in one batch"},
        // Damaged on the way: cut short, not UTF-8, not JSON, nested past an event's fields.
        {Body(Started()).substr(0, 60), "the body is not JSON in UTF-8 (at byte 61)"},
        {"", "the body is not JSON in UTF-8 (at byte 1)"},
        {Spoil(Body(Started()), "0.1.0", "\xff.1.0"), "the body is not JSON in UTF-8"},
        {Spoil(Body(Started()), "0.1.0", "\xc3(.1.0"), "the body is not JSON in UTF-8"},
        {R"({"events": [{"id": "\ud800"}]})", "the body is not JSON in UTF-8"},
        {"\xef\xbb\xbf{\"events\": []}", ""},
        {R"({"events": [{"level": [1]}]})",
         "the body nests lists or objects deeper than an event's fields"},
        {"{\"events\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "the body nests lists or objects deeper"},
        {R"({"events": [{"seq": 1e999}]})", "the body holds a number out of range"},
        {R"({"events": [{"seq": -1e999}]})", "the body holds a number out of range"},
        {with({{"seq", -1}}),
         "events[0].seq: expected an integer from 1 to 2^53 - 1, got a number"},
    };
    for (const auto& c : cases) {
        // Cut to 200 characters, as one body holds 200000 brackets and would flood the output of a
        // failure.
        SCOPED_TRACE(c.body.substr(0, 200));
        const EventBatch::Result r = EventBatch::Parse(c.body);
        // A row without an error text expects the body to be accepted, so the checks for a refusal
        // are skipped.
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 200) << r.error;
            continue;
        }
        EXPECT_EQ(r.status, 400);
        // One bad event refuses the whole batch: in the row with a good event followed by 5, the
        // good one must not come back either.
        EXPECT_TRUE(r.events.empty());
        // Compares only as many characters as the row gives. A shorter message fails too, because
        // substr() then returns less than c.error.
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
        // Messages quote text from the body, yet must stay printable ASCII: the NUL in "a\0b" has
        // to appear as the four characters \x00.
        for (unsigned char ch : r.error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << r.error;
    }
}

TEST(EventBatchTest, ABodyOverTheLimitIs413) {
    // Spaces alone are not JSON and would earn a 400 if parsed, so the 413 shows that the size is
    // judged first.
    const std::string body(EventBatch::kMaxBody + 1, ' ');
    const EventBatch::Result r = EventBatch::Parse(body);
    EXPECT_EQ(r.status, 413);
    EXPECT_NE(r.error.find("more than 1048576"), std::string::npos) << r.error;
}

// What the store hands the database keeps every field, absent ones as null.
TEST(EventBatchTest, ToJsonKeepsEveryField) {
    Json design = Started();
    design.erase("level");
    design.erase("session");
    design["kind"] = "design";
    // The text is n, a quote and a backslash. ToJson has to escape both, or Json::parse below
    // would throw or give another name.
    design["name"] = "n\"\\";
    // -2.5 has an exact binary form, so it can be compared for equality after the round trip.
    design["value"] = -2.5;
    Json failed = Started();
    failed.update({{"kind", "level_failed"},
                   {"scene", "Level 3"},
                   {"layer", 1},
                   {"moves", 9},
                   {"budget", 12}});
    const EventBatch::Result r =
        EventBatch::Parse(Json{{"events", {Started(), design, failed}}}.dump());
    ASSERT_EQ(r.status, 200) << r.error;
    // Parsed back so that key order and spacing don't matter. The comparisons are still exact
    // about keys: one missing or one too many fails.
    const Json out = Json::parse(EventBatch::ToJson(r.events));
    const Json absent = {
        {"scene", nullptr}, {"layer", nullptr}, {"moves", nullptr}, {"budget", nullptr}};
    Json expected = Started();
    // Started() has neither name nor value, so both are expected as null next to the four in
    // `absent`.
    expected.update({{"name", nullptr}, {"value", nullptr}});
    expected.update(absent);
    EXPECT_EQ(out[0], expected);
    // The fields erased before parsing must return as null, not stay away.
    design.update({{"level", nullptr}, {"session", nullptr}});
    design.update(absent);
    EXPECT_EQ(out[1], design);
    // This event already holds scene, layer, moves and budget, so laying `absent` over it would
    // wipe the values under test.
    failed.update({{"name", nullptr}, {"value", nullptr}});
    EXPECT_EQ(out[2], failed);
}

}  // namespace
}  // namespace boxpack::test
