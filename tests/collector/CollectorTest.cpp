// The collector on a real PostgreSQL: what it stores, what it refuses, and how it rides out a
// database that goes away.
#include <gtest/gtest.h>

#include <httplib.h>
#include <algorithm>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/ObservedRates.h"
#include "collector/EventStore.h"
#include "collector/OwnCluster.h"
#include "collector/RunningCollector.h"
#include "collector/Schema.h"
#include "collector/TestDatabase.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// An event with the id, seq and kind given; the rest as the game fills it in.
Json Event(int n, const std::string& kind = "level_started", int level = 1,
           const std::string& install = std::string(32, 'a')) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", n);
    Json e = {{"id", id},
              {"seq", n + 1},
              {"time", "2026-12-24T13:07:08.123Z"},
              {"session", std::string(32, 'c')},
              {"build", "0.1.0"},
              {"kind", kind},
              {"install", install}};
    if (kind == "level_started") e["level"] = level;
    if (kind == "design") e.update({{"name", "Success_Level3_MC_4"}, {"value", 2.5}});
    return e;
}

// The same as a build sends it that names the play: its level, scene and layer, and at an end
// the moves used of the budget.
Json Played(int n, const std::string& kind, int level, const std::string& install,
            const std::string& scene, int layer, int moves = 0, int budget = 0) {
    Json e = Event(n, kind, level, install);
    e.update({{"level", level}, {"scene", scene}, {"layer", layer}});
    if (kind != "level_started") e.update({{"moves", moves}, {"budget", budget}});
    return e;
}

std::string Batch(const std::vector<Json>& events) {
    return Json{{"events", events}}.dump();
}

class CollectorTest : public ::testing::Test {
protected:
    TestDatabase db;
    RunningCollector collector{db.Url()};
    httplib::Client client{"127.0.0.1", collector.Port()};

    httplib::Result Post(const std::string& body,
                         httplib::Headers headers = {{"X-Ingest-Key", RunningCollector::kKey}},
                         const std::string& path = "/events",
                         const std::string& type = "application/json") {
        return client.Post(path.c_str(), headers, body, type.c_str());
    }
    int Count() { return std::stoi(db.Value("SELECT count(*) FROM events")); }
};

TEST_F(CollectorTest, StoresEachEventOnceHoweverOftenItComes) {
    const std::string first = Batch({Event(1), Event(2, "level_failed"), Event(3)});
    for (int i = 0; i < 3; ++i) {
        auto r = Post(first);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(Json::parse(r->body)["new"], i == 0 ? 3 : 0);
    }
    // A batch that overlaps the first and holds one event twice stores only its new one.
    auto r = Post(Batch({Event(3), Event(4, "level_completed"), Event(4, "level_completed")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["new"], 1);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(db.Value("SELECT count(*) FROM event_ids"), "4");
    EXPECT_EQ(db.Value("SELECT count(DISTINCT id) FROM events"), "4");

    // A column per field, as it came.
    r = Post(Batch({Event(5, "design")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(db.Value("SELECT id, seq, time AT TIME ZONE 'UTC', session, install, build, kind, "
                       "level, name, value FROM events WHERE seq = 6"),
              "00000000000000000000000000000005|6|2026-12-24 13:07:08.123|" + std::string(32, 'c') +
                  "|" + std::string(32, 'a') + "|0.1.0|design|null|Success_Level3_MC_4|2.5");
    // A browser's beacon: text/plain, the key in the query.
    r = Post(Batch({Event(6)}), {}, std::string("/events?key=") + RunningCollector::kKey,
             "text/plain;charset=UTF-8");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(Count(), 6);
}

// A batch refused is refused whole: none of its events is stored, good ones included, and the
// answer is one the game drops the batch on (4xx but 408 and 429).
TEST_F(CollectorTest, RefusesWithTheStatusTheGameActsOnAndStoresNothing) {
    Json bad = Event(2);
    bad["colour"] = "red";
    const std::string good = Batch({Event(1)});
    const struct {
        std::string what;
        httplib::Result result;
        int status;
        std::string body;
    } cases[] = {
        {"no key", Post(good, {}), 401, "no ingest key"},
        {"a wrong key", Post(good, {{"X-Ingest-Key", "guess"}}), 401, "wrong ingest key"},
        {"a wrong key in the query", Post(good, {}, "/events?key=guess"), 401, "wrong ingest key"},
        {"another type",
         Post(good, {{"X-Ingest-Key", RunningCollector::kKey}}, "/events",
              "application/x-www-form-urlencoded"),
         415, "expected Content-Type"},
        {"a bad event", Post(Batch({Event(1), bad})), 400, "events[1]: unknown field \"colour\""},
        {"a cut body", Post(good.substr(0, good.size() / 2)), 400, "the body is not JSON"},
        {"too large", Post(std::string(2 << 20, ' ')), 413, ""},
        {"another path", Post(good, {{"X-Ingest-Key", RunningCollector::kKey}}, "/other"), 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->status, c.status);
        EXPECT_NE(c.result->body.find(c.body), std::string::npos) << c.result->body;
    }
    EXPECT_EQ(Count(), 0);
}

// A page on another origin may post, with the key's header, and read Retry-After.
TEST_F(CollectorTest, AnswersABrowsersPreflight) {
    auto r = client.Options("/events",
                            {{"Origin", "https://game.example"},
                             {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers", "content-type,x-ingest-key"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-Ingest-Key");
    r = Post(Batch({Event(1)}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
}

// One line per request, naming what was done and never the key.
TEST_F(CollectorTest, LogsOneLinePerRequestWithoutTheKey) {
    ASSERT_TRUE(Post(Batch({Event(1), Event(2)})));
    ASSERT_TRUE(Post(Batch({Event(1)}), {}, std::string("/events?key=") + RunningCollector::kKey));
    ASSERT_TRUE(Post(Batch({Event(1)}), {{"X-Ingest-Key", "guess"}}));
    ASSERT_TRUE(client.Get("/health"));
    // A line is written once its answer is out, on the thread that answered: wait for the
    // fourth (a loaded machine may take a while), and take them in any order, since the next
    // request's thread may write its line before the one before it has.
    for (int i = 0; i < 3000 && collector.Log().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> log = collector.Log();
    ASSERT_EQ(log.size(), 4u);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(RunningCollector::kKey), std::string::npos) << line;
        EXPECT_EQ(line.find("guess"), std::string::npos) << line;
    }
    // Each expected line once: a request with what its line must say.
    const std::vector<std::vector<std::string>> expected = {
        {"POST /events 200 ", "2 events, 2 new"},
        {"POST /events 200 ", "1 event, 0 new"},
        {"POST /events 401 "},
        {"GET /health 200 "}};
    for (const auto& parts : expected) {
        const auto found = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return line.find(part) != std::string::npos;
            });
        });
        ASSERT_NE(found, log.end()) << "no line with " << parts[0] << "; the lines:\n"
                                    << log[0] << "\n"
                                    << log[1] << "\n"
                                    << log[2] << "\n"
                                    << log[3];
        log.erase(found);
    }
}

// Collectors on one database, many batches at once sharing their events: each stored once.
TEST_F(CollectorTest, CollectorsSideBySideStoreEachEventOnce) {
    RunningCollector second{db.Url()};
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&, t] {
            httplib::Client c{"127.0.0.1", t % 2 ? second.Port() : collector.Port()};
            for (int b = 0; b < 10; ++b) {
                // Batches of 5 running over 0..59, every one also sent by another sender.
                Json events = Json::array();
                for (int i = 0; i < 5; ++i)
                    events.push_back(Event(((t / 2) * 10 + b) * 5 % 60 + i));
                auto r = c.Post("/events", {{"X-Ingest-Key", RunningCollector::kKey}},
                                Json{{"events", events}}.dump(), "application/json");
                EXPECT_TRUE(r && r->status == 200);
            }
        });
    }
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(Count(), 60);
    EXPECT_EQ(db.Value("SELECT count(DISTINCT id) FROM events"), "60");
}

// The views a designer reads, over a small set of plays: install a fails level 1 once and then
// passes it; install b passes it at once and leaves level 2 unfinished.
TEST_F(CollectorTest, ViewsCountPlaysPassesAndRetries) {
    const std::string a(32, 'a'), b(32, 'b');
    Json events = {Event(1, "level_started", 1, a),    Event(2, "level_failed", 1, a),
                   Event(3, "level_started", 1, a),    Event(4, "design", 1, a),
                   Event(5, "level_completed", 1, a),  Event(10, "level_started", 1, b),
                   Event(11, "level_completed", 1, b), Event(12, "level_started", 2, b)};
    events[4]["time"] = "2026-12-24T13:09:08.123Z";
    events[7]["time"] = "2026-12-25T00:00:01.000Z";
    auto r = Post(Json{{"events", events}}.dump());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(db.Rows("SELECT level, starts, passes, fails, round(pass_rate::numeric, 3), "
                      "players, retries_before_pass FROM level_stats ORDER BY level"),
              (std::vector<std::string>{"1|3|2|1|0.667|2|0.5", "2|1|0|0|null|1|null"}));
    EXPECT_EQ(db.Rows("SELECT level, outcome FROM level_plays ORDER BY install, play"),
              (std::vector<std::string>{"1|failed", "1|passed", "1|passed", "2|open"}));
    EXPECT_EQ(db.Rows("SELECT day, players, sessions, events FROM players_per_day ORDER BY day"),
              (std::vector<std::string>{"2026-12-24|2|1|7", "2026-12-25|1|1|1"}));
    EXPECT_EQ(db.Rows("SELECT install, seconds, events FROM session_lengths ORDER BY install"),
              (std::vector<std::string>{a + "|120|5", b + "|39172.877|3"}));
}

// The view per level as played, over a small set of plays: install a fails level 1 twice and
// passes it, then passes level 2 on the next layer; b passes level 1 at once, plays it again as
// a build that named no scene or layer did (and fails), and comes back to its scene as level 31
// without ending it; c fails level 1 and leaves its retry open.
TEST_F(CollectorTest, ViewPerLevelAsPlayedCountsPlaysRetriesAndMoves) {
    const std::string a(32, 'a'), b(32, 'b'), c(32, 'c');
    const std::string one = "Level 1";
    auto r = Post(Batch(
        {Played(1, "level_started", 1, a, one, 0), Played(2, "level_failed", 1, a, one, 0, 12, 12),
         Played(3, "level_started", 1, a, one, 0), Played(4, "level_failed", 1, a, one, 0, 12, 12),
         Played(5, "level_started", 1, a, one, 0),
         Played(6, "level_completed", 1, a, one, 0, 9, 13),
         Played(7, "level_started", 2, a, "Level 2", 1),
         Played(8, "level_completed", 2, a, "Level 2", 1, 7, 10),
         Played(20, "level_started", 1, b, one, 0),
         Played(21, "level_completed", 1, b, one, 0, 8, 12), Event(22, "level_started", 1, b),
         Event(23, "level_failed", 1, b), Played(24, "level_started", 31, b, one, 0),
         Played(30, "level_started", 1, c, one, 0),
         Played(31, "level_failed", 1, c, one, 0, 12, 12),
         Played(32, "level_started", 1, c, one, 0)}));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, moves, budget FROM events "
                      "WHERE install = '" +
                      a + "' ORDER BY seq LIMIT 2"),
              (std::vector<std::string>{"1|Level 1|0|null|null", "1|Level 1|0|12|12"}));
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, starts, passes, fails, pass_rate, players, "
                      "retries_before_pass, moves_used_median, pass_moves_used_median "
                      "FROM level_layer_stats ORDER BY level, layer NULLS LAST"),
              (std::vector<std::string>{
                  "1|Level 1|0|6|2|3|0.4|3|1|12|8.5", "1|null|null|1|0|1|0|1|null|null|null",
                  "2|Level 2|1|1|1|0|1|1|0|7|7", "31|Level 1|0|1|0|0|null|1|null|null|null"}));
    // The plays carry the level, scene and layer of their start, and the moves of their end.
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, outcome, moves, budget FROM level_plays "
                      "WHERE install = '" +
                      b + "' ORDER BY play"),
              (std::vector<std::string>{"1|Level 1|0|passed|8|12", "1|null|null|failed|null|null",
                                        "31|Level 1|0|open|null|null"}));
    // Per level number, as before: the plays of both kinds of build together.
    EXPECT_EQ(db.Rows("SELECT level, starts, passes, fails FROM level_stats ORDER BY level"),
              (std::vector<std::string>{"1|7|2|4", "2|1|1|0", "31|1|0|0"}));
}

// What `boxpack check --observed` reads of the view per level as played.
TEST_F(CollectorTest, CheckReadsEachLevelAsPlayedFromTheDatabase) {
    const std::string a(32, 'a'), b(32, 'b');
    auto r = Post(Batch({Played(1, "level_started", 4, a, "Level 4", 1),
                         Played(2, "level_failed", 4, a, "Level 4", 1, 10, 10),
                         Played(3, "level_started", 4, a, "Level 4", 1),
                         Played(4, "level_completed", 4, a, "Level 4", 1, 8, 11),
                         Event(10, "level_started", 7, b)}));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::vector<ObservedRates::Observed> observed;
    std::string error;
    ASSERT_TRUE(ObservedRates::Read(db.Url(), observed, &error)) << error;
    ASSERT_EQ(observed.size(), 2u);
    EXPECT_EQ(observed[0].level, 4);
    EXPECT_EQ(observed[0].scene, "Level 4");
    EXPECT_EQ(observed[0].layer, 1);
    EXPECT_EQ(observed[0].starts, 2);
    EXPECT_EQ(observed[0].passes, 1);
    EXPECT_EQ(observed[0].fails, 1);
    EXPECT_EQ(observed[0].Rate(), 0.5);
    EXPECT_EQ(observed[1].level, 7);
    EXPECT_EQ(observed[1].scene, std::nullopt);
    EXPECT_EQ(observed[1].layer, std::nullopt);
    EXPECT_EQ(observed[1].starts, 1);
    EXPECT_EQ(observed[1].Rate(), std::nullopt);
}

// Collectors starting together on a new database: one applies the migrations, the others find
// them done; a second start changes nothing.
TEST(CollectorMigrationTest, MigratesOnceHoweverManyStartTogether) {
    TestDatabase db;
    std::vector<std::thread> starts;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            collector::EventStore store(db.Url(), 1);
            std::string error;
            if (store.Migrate(error))
                ++done;
            else
                ADD_FAILURE() << error;
        });
    for (std::thread& t : starts) t.join();
    EXPECT_EQ(done, 4);
    collector::EventStore again(db.Url(), 1);
    std::string error;
    EXPECT_TRUE(again.Migrate(error)) << error;
    EXPECT_EQ(db.Rows("SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"1", "2"}));
    // Today's partition and tomorrow's at least.
    EXPECT_GE(std::stoi(db.Value("SELECT count(*) FROM pg_inherits WHERE inhparent = "
                                 "'events'::regclass")),
              2);
}

// A database made by a collector that knew only the first migration, holding a play: the next
// collector takes the later ones, and the play is still there, with no scene or layer.
TEST(CollectorMigrationTest, AnOlderDatabaseTakesTheLaterMigrationsAndKeepsItsEvents) {
    TestDatabase db;
    const collector::Schema::Migration& first = collector::Schema::Migrations().front();
    ASSERT_EQ(first.version, 1);
    db.Rows(
        "CREATE TABLE schema_migrations (version integer PRIMARY KEY, name text NOT NULL, "
        "applied timestamptz NOT NULL DEFAULT now());" +
        std::string(first.sql) +
        ";INSERT INTO schema_migrations (version, name) VALUES (1, 'first');"
        "INSERT INTO events (id, seq, time, session, install, kind, level) VALUES "
        "('" +
        std::string(32, '1') + "', 1, now(), '" + std::string(32, 'c') + "', '" +
        std::string(32, 'a') + "', 'level_started', 3), ('" + std::string(32, '2') +
        "', 2, now(), '" + std::string(32, 'c') + "', '" + std::string(32, 'a') +
        "', 'level_failed', NULL)");
    collector::EventStore store(db.Url(), 1);
    std::string error;
    ASSERT_TRUE(store.Migrate(error)) << error;
    EXPECT_EQ(db.Rows("SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, outcome, moves FROM level_plays"),
              (std::vector<std::string>{"3|null|null|failed|null"}));
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, starts, fails FROM level_layer_stats"),
              (std::vector<std::string>{"3|null|null|1|1"}));
}

// A database that goes away: 503 with Retry-After (the game keeps the batch), a health check that
// says so, and once it is back the same collector stores again, its pooled connections renewed.
// A collector may even start before its database.
TEST(CollectorOutageTest, Answers503WhileTheDatabaseIsAwayAndRecovers) {
    OwnCluster cluster("collector-outage-db");
    const std::string url = cluster.Url();
    ASSERT_TRUE(cluster.Stop());

    RunningCollector collector{url};
    httplib::Client client{"127.0.0.1", collector.Port()};
    const httplib::Headers key = {{"X-Ingest-Key", RunningCollector::kKey}};
    const auto post = [&](int n) {
        return client.Post("/events", key, Batch({Event(n)}), "application/json");
    };
    auto r = post(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("Retry-After"), "7");
    EXPECT_EQ(client.Get("/health")->status, 503);

    ASSERT_TRUE(cluster.Start());
    r = post(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(client.Get("/health")->status, 200);

    ASSERT_TRUE(cluster.Stop());
    r = post(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_EQ(r->get_header_value("Retry-After"), "7");

    ASSERT_TRUE(cluster.Start());
    for (int n : {2, 3}) {
        r = post(n);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
    }
    {
        collector::EventStore reader(url, 1);
        std::string error;
        ASSERT_TRUE(reader.Migrate(error)) << error;
    }
    r = post(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["new"], 0);
    EXPECT_EQ(TestDatabase::Query(url, "SELECT count(*) FROM events"),
              (std::vector<std::string>{"3"}));
}

}  // namespace
}  // namespace boxpack::test
