/*
 * Holds the database schema as two SQL scripts in raw string literals and hands them out as a
 * numbered list. The first script builds the tables, the partition function and the reporting
 * views. The second widens events with four columns and redefines level_plays over them, so it
 * runs only on a database that has taken the first. Ingested rows land in events, level_plays
 * folds them into plays, and level_stats and level_layer_stats aggregate those plays, so a change
 * to level_plays reaches both. Nothing here connects to a database: the SQL is plain data until a
 * caller executes it.
 */
#include "collector/Schema.h"

namespace boxpack::collector {

namespace {

// The events, one row each, partitioned by the UTC day the collector took them (so old days go
// as whole tables, and a device's clock, however far off, decides no partition). A primary key on
// a partitioned table must hold the partition key, so it alone cannot keep an id unique across
// days: event_ids, a plain table keyed by the id, is what the insert's ON CONFLICT (id) DO
// NOTHING stands on, and the events of a batch are stored only for the ids it takes.
constexpr std::string_view kEvents = R"sql(
CREATE TABLE event_ids (
    id text PRIMARY KEY,
    received timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE events (
    id text NOT NULL CHECK (id ~ '^[0-9a-f]{32}$'),
    seq bigint NOT NULL CHECK (seq BETWEEN 1 AND 9007199254740991),
    time timestamptz NOT NULL,
    session text CHECK (session ~ '^[0-9a-f]{32}$'),
    install text NOT NULL CHECK (install ~ '^[0-9a-f]{32}$'),
    build text,
    kind text NOT NULL
        CHECK (kind IN ('level_started', 'level_completed', 'level_failed', 'design')),
    level integer,
    name text,
    value double precision,
    received timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (id, received)
) PARTITION BY RANGE (received);

-- One device's events in order (the plays of a level are read this way), and the days.
CREATE INDEX events_install_session_seq ON events (install, session, seq);
CREATE INDEX events_time ON events (time);
CREATE INDEX events_kind_level ON events (kind, level) WHERE kind = 'level_started';

-- Makes the partitions of today and the next `ahead` days (UTC) that do not exist yet. Collectors
-- call it at start, now and then, and when an insert finds no partition for its day.
CREATE FUNCTION events_ensure_partitions(ahead integer DEFAULT 1) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    today date := (now() AT TIME ZONE 'UTC')::date;
    day date;
    part text;
BEGIN
    PERFORM pg_advisory_xact_lock(7237960815023169);
    FOR i IN 0..ahead LOOP
        day := today + i;
        part := 'events_' || to_char(day, 'YYYYMMDD');
        IF to_regclass(part) IS NULL THEN
            EXECUTE format('CREATE TABLE %I PARTITION OF events FOR VALUES FROM (%L) TO (%L)',
                           part, day::text || ' 00:00:00+00', (day + 1)::text || ' 00:00:00+00');
        END IF;
    END LOOP;
END
$$;

SELECT events_ensure_partitions(1);

-- Each play of a level: a level_started event and what followed it in the same session up to the
-- next level_started (the game names the level only when it starts). outcome: passed, failed, or
-- open (neither yet: the player left, or the events have not come).
CREATE VIEW level_plays AS
WITH numbered AS (
    SELECT e.*,
           count(*) FILTER (WHERE kind = 'level_started')
               OVER (PARTITION BY install, session ORDER BY seq ROWS UNBOUNDED PRECEDING) AS play
    FROM events e
)
SELECT install, session, play,
       max(level) AS level,
       min(seq) AS first_seq,
       min(time) AS started,
       max(time) AS ended,
       CASE WHEN bool_or(kind = 'level_completed') THEN 'passed'
            WHEN bool_or(kind = 'level_failed') THEN 'failed'
            ELSE 'open' END AS outcome
FROM numbered
WHERE play > 0
GROUP BY install, session, play;

-- Per level as played: starts, passes, fails, the pass rate (passes over plays that ended), the
-- players, and the plays an install needed before its first pass (0: passed at once), averaged
-- over the installs that passed. An install's plays are ordered by seq, which its device never
-- repeats nor turns back, where the times of its clock may tie or jump.
CREATE VIEW level_stats AS
WITH firsts AS (
    SELECT install, level, min(first_seq) FILTER (WHERE outcome = 'passed') AS first_pass
    FROM level_plays GROUP BY install, level
), retries AS (
    SELECT f.level, count(p.play) AS before_pass
    FROM firsts f
    LEFT JOIN level_plays p
           ON p.install = f.install AND p.level = f.level AND p.first_seq < f.first_pass
    WHERE f.first_pass IS NOT NULL
    GROUP BY f.level, f.install
)
SELECT s.level, s.starts, s.passes, s.fails,
       s.passes::double precision / nullif(s.passes + s.fails, 0) AS pass_rate,
       s.players,
       (SELECT avg(r.before_pass)::double precision FROM retries r WHERE r.level = s.level)
           AS retries_before_pass
FROM (SELECT level, count(*) AS starts,
             count(*) FILTER (WHERE outcome = 'passed') AS passes,
             count(*) FILTER (WHERE outcome = 'failed') AS fails,
             count(DISTINCT install) AS players
      FROM level_plays GROUP BY level) s;

-- Players (installs), sessions and events per UTC day of the events' own time.
CREATE VIEW players_per_day AS
SELECT (time AT TIME ZONE 'UTC')::date AS day,
       count(DISTINCT install) AS players,
       count(DISTINCT session) AS sessions,
       count(*) AS events
FROM events GROUP BY 1;

-- Each session: its first and last event, the seconds between them, and its events.
CREATE VIEW session_lengths AS
SELECT install, session, min(time) AS started, max(time) AS ended,
       extract(epoch FROM max(time) - min(time))::double precision AS seconds,
       count(*) AS events
FROM events WHERE session IS NOT NULL GROUP BY install, session;
)sql";

// The play a level event belongs to, as the game came to say it: the level scene and its layer,
// and at the end the moves used of the budget (null in the events of builds that did not say
// them). The plays carry them on, and a view counts each level as played: by its number, scene
// and layer, since the same scene comes back under later numbers and the layer carries over from
// one scene to the next.
constexpr std::string_view kLevelsAsPlayed = R"sql(
ALTER TABLE events
    ADD COLUMN scene text,
    ADD COLUMN layer integer CHECK (layer >= 0),
    ADD COLUMN moves integer CHECK (moves >= 0),
    ADD COLUMN budget integer CHECK (budget >= 0);

-- As before, with the level, scene and layer of the play's level_started event (its end events
-- repeat them), and the moves used and budget of its end (a pass over a failure, as outcome).
CREATE OR REPLACE VIEW level_plays AS
WITH numbered AS (
    SELECT e.*,
           count(*) FILTER (WHERE kind = 'level_started')
               OVER (PARTITION BY install, session ORDER BY seq ROWS UNBOUNDED PRECEDING) AS play
    FROM events e
)
SELECT install, session, play,
       max(level) FILTER (WHERE kind = 'level_started') AS level,
       min(seq) AS first_seq,
       min(time) AS started,
       max(time) AS ended,
       CASE WHEN bool_or(kind = 'level_completed') THEN 'passed'
            WHEN bool_or(kind = 'level_failed') THEN 'failed'
            ELSE 'open' END AS outcome,
       max(scene) FILTER (WHERE kind = 'level_started') AS scene,
       max(layer) FILTER (WHERE kind = 'level_started') AS layer,
       coalesce(max(moves) FILTER (WHERE kind = 'level_completed'),
                max(moves) FILTER (WHERE kind = 'level_failed')) AS moves,
       coalesce(max(budget) FILTER (WHERE kind = 'level_completed'),
                max(budget) FILTER (WHERE kind = 'level_failed')) AS budget
FROM numbered
WHERE play > 0
GROUP BY install, session, play;

-- Per level as played (level number, scene, layer; scene and layer null for the plays of builds
-- that did not say them): starts, passes, fails, the pass rate (passes over plays that ended),
-- the players, the retries before a pass (an install's failed plays before its first pass, by
-- seq, averaged over the installs that passed), and the median of the moves used over the plays
-- that ended and over the passes.
CREATE VIEW level_layer_stats AS
WITH firsts AS (
    SELECT install, level, scene, layer,
           min(first_seq) FILTER (WHERE outcome = 'passed') AS first_pass
    FROM level_plays GROUP BY install, level, scene, layer
), retries AS (
    SELECT f.level, f.scene, f.layer, count(p.play) AS before_pass
    FROM firsts f
    LEFT JOIN level_plays p
           ON p.install = f.install AND p.level = f.level
          AND p.scene IS NOT DISTINCT FROM f.scene AND p.layer IS NOT DISTINCT FROM f.layer
          AND p.outcome = 'failed' AND p.first_seq < f.first_pass
    WHERE f.first_pass IS NOT NULL
    GROUP BY f.level, f.scene, f.layer, f.install
), retried AS (
    SELECT level, scene, layer, avg(before_pass)::double precision AS retries_before_pass
    FROM retries GROUP BY level, scene, layer
)
SELECT s.level, s.scene, s.layer, s.starts, s.passes, s.fails,
       s.passes::double precision / nullif(s.passes + s.fails, 0) AS pass_rate,
       s.players, r.retries_before_pass, s.moves_used_median, s.pass_moves_used_median
FROM (SELECT level, scene, layer, count(*) AS starts,
             count(*) FILTER (WHERE outcome = 'passed') AS passes,
             count(*) FILTER (WHERE outcome = 'failed') AS fails,
             count(DISTINCT install) AS players,
             percentile_cont(0.5) WITHIN GROUP (ORDER BY moves)
                 FILTER (WHERE outcome <> 'open') AS moves_used_median,
             percentile_cont(0.5) WITHIN GROUP (ORDER BY moves)
                 FILTER (WHERE outcome = 'passed') AS pass_moves_used_median
      FROM level_plays GROUP BY level, scene, layer) s
LEFT JOIN retried r
       ON r.level = s.level AND r.scene IS NOT DISTINCT FROM s.scene
      AND r.layer IS NOT DISTINCT FROM s.layer;
)sql";

}  // namespace

// Gives every caller the same list by const reference, so it may be held for the life of the
// program without copying. The name and sql views point into string literals, which live as long,
// and each spans a whole literal, so its data() is also null-terminated, as a C interface such as
// libpq expects. An entry whose sql pointed into a temporary string would dangle. The second
// script replaces level_plays instead of dropping it because level_stats depends on it, and
// PostgreSQL then demands that the existing columns keep their names, types and order, with new
// ones added at the end.
const std::vector<Schema::Migration>& Schema::Migrations() {
    // Built once, on the first call, which C++ makes safe when threads race. The order matters:
    // script 2 alters what script 1 creates. How the views count, for one session with seq 1
    // started, 2 failed, 3 started, 4 completed, all of one level: the running count of starts
    // gives 1, 1, 2, 2, hence a failed play and a passed one. The first pass has first_seq 3, one
    // play lies before it, so retries are 1 and the pass rate is 1 / 2 = 0.5. Events before the
    // first start count 0 and are dropped by play > 0.
    static const std::vector<Migration> migrations = {
        {1, "events, event_ids, day partitions and the designer's views", kEvents},
        {2, "the scene, layer and moves of level events, and the view per level as played",
         kLevelsAsPlayed},
    };
    // Adding a migration means appending an entry with the next number. A later script that adds
    // columns to events must also recreate a view that is to show them, even one selecting e.*,
    // since PostgreSQL expands the star when the view is created. Joins on scene or layer need IS
    // NOT DISTINCT FROM, as above: with plain equality, the plays whose scene is null would match
    // nothing and lose their retries.
    return migrations;
}

}  // namespace boxpack::collector
