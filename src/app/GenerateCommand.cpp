/*
 * Checks the command's arguments, then makes levels one after another and records them in a build
 * list. ParseArguments fills an Options and refuses combinations that do not belong together, and
 * Run relies on those checks. Run settles the folder, the build list and the templates, gives the
 * generator the layouts to avoid, and makes one level, an episode or, through MakeDaily, a range
 * of days. Each level passes through MakeOne, which generates it, writes its proof and prints its
 * line. Both loops stop at the first failure, and the build list is written once, after the loop,
 * so it names levels whose proofs are already on disk.
 */
#include "app/GenerateCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/TextFile.h"
#include "flow/DailyLevel.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/core/UtcDate.h"
#include "platform/data/BuildList.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;
using bot::LevelGenerator;

// Keeps trailing zeros, so 0.5 with two decimals reads "0.50" and the figures keep one width.
std::string Fixed(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

// The level's pass beside it, named as `boxpack check --record` names a layer's.
// Its store names the level number asked for: the pass is the same under any number, since no
// generated level runs a tutorial.
bool WriteProof(const fs::path& dir, const fs::path& level, bot::LevelScene scene, int number,
                std::string* error) {
    // The scene came by value, so the new number stays in this copy. It has to be set before
    // StartStore is called below.
    scene.level = number;
    std::error_code e;
    // With the error code a failure comes back as a message instead of an exception, and a folder
    // that already exists is no error.
    fs::create_directories(dir, e);
    if (e) {
        if (error) *error = "cannot make " + PathExcerpt(dir.string()) + ": " + e.message();
        return false;
    }
    // The scene must hold at least one check, since front() of an empty vector is undefined.
    const bot::LayerCheck& check = scene.checks.front();
    // For level31.json the two files are level31-layer1.json and level31-layer1-store.json.
    const std::string name = level.stem().string() + "-layer1";
    // The store is written after the pass has been, so `error` holds the reason of the first write
    // that failed.
    return TextFile::Write(dir / (name + ".json"), check.passInput.ToJson().dump() + "\n", error) &&
           TextFile::Write(dir / (name + "-store.json"), scene.StartStore(0) + "\n", error);
}

// Returns null on failure, which callers test with is_null(). That cannot be confused with a good
// result, because a good one is an object holding a "scenes" array. The ordered type keeps the
// keys in file order for WriteBuild.
nlohmann::ordered_json ReadBuild(const fs::path& build, std::string* error) {
    std::ifstream in(build, std::ios::binary);
    // Parsing without exceptions gives a discarded value for bad text, and also for a file that
    // cannot be opened, since its stream reads as empty. Both end in the same message.
    nlohmann::ordered_json data = nlohmann::ordered_json::parse(in, nullptr, false);
    if (data.is_discarded() || !data.is_object() || !data.contains("scenes") ||
        !data["scenes"].is_array()) {
        if (error) *error = PathExcerpt(build.string()) + ": not a build list";
        return nlohmann::ordered_json();
    }
    return data;
}

// Writes a build list back as the shipped one is written: the scene list on one line, the
// daily levels one date a line, other keys kept as they were.
bool WriteBuild(const fs::path& build, const nlohmann::ordered_json& data, std::string* error) {
    // The whole text is built in memory before the file is written. `data` must hold a "scenes"
    // array, as ReadBuild ensures, because indexing a const object with an absent key is
    // undefined.
    std::ostringstream text;
    text << "{\"scenes\": [";
    for (size_t i = 0; i < data["scenes"].size(); ++i)
        text << (i > 0 ? ", " : "") << data["scenes"][i].dump();
    text << "]";
    for (const auto& [key, value] : data.items()) {
        // Already written above: the scene list comes first wherever it stood in the file read.
        if (key == "scenes") continue;
        text << ", " << nlohmann::json(key).dump() << ": ";
        // An empty "daily" takes the plain branch and prints as {}. Here the opening brace comes
        // from the loop's first pass, so with no entries a lone closing brace would be left.
        if (key == "daily" && value.is_object() && !value.empty()) {
            // Opens the object before the first entry, then becomes the comma between entries, so
            // no comma follows the last one.
            const char* between = "{\n";
            for (const auto& [date, file] : value.items()) {
                text << between << "  " << nlohmann::json(date).dump() << ": " << file.dump();
                between = ",\n";
            }
            text << "\n}";
        } else {
            text << value.dump();
        }
    }
    text << "}\n";
    return TextFile::Write(build, text.str(), error);
}

// Adds `scenes` (paths from the build list's folder) to the end of its list, once each.
bool AppendToBuild(const fs::path& build, const std::vector<std::string>& scenes,
                   std::string* error) {
    nlohmann::ordered_json data = ReadBuild(build, error);
    if (data.is_null()) return false;
    for (const std::string& scene : scenes) {
        bool listed = false;
        // A list entry that is not a string compares unequal and stays as it is.
        for (const auto& entry : data["scenes"]) listed = listed || entry == scene;
        // The search runs over the list being extended, so a path given twice in `scenes` is also
        // added once.
        if (!listed) data["scenes"].push_back(scene);
    }
    return WriteBuild(build, data, error);
}

// Lists daily levels (date → path from the build list's folder) under "daily", in date order,
// a date already listed taking the new path.
bool AddDailyToBuild(const fs::path& build, const std::map<std::string, std::string>& days,
                     std::string* error) {
    nlohmann::ordered_json data = ReadBuild(build, error);
    if (data.is_null()) return false;
    // The map sorts its keys as text, which for dates written year, month, day with leading zeros
    // is also the order of time.
    std::map<std::string, std::string> listed;
    if (data.contains("daily")) {
        // A "daily" of another type stops the command with the file untouched, rather than being
        // replaced.
        if (!data["daily"].is_object()) {
            if (error) *error = PathExcerpt(build.string()) + ": 'daily': expected an object";
            return false;
        }
        for (const auto& [date, file] : data["daily"].items())
            if (file.is_string()) listed[date] = file.get<std::string>();
    }
    // Runs after the old entries are read, so the new path wins for a date in both.
    for (const auto& [date, file] : days) listed[date] = file;
    nlohmann::ordered_json daily = nlohmann::ordered_json::object();
    for (const auto& [date, file] : listed) daily[date] = file;
    // An existing "daily" key keeps its place among the others; a new one goes to the end.
    data["daily"] = daily;
    return WriteBuild(build, data, error);
}

// The path from `folder` to `templates` as the level files write it ("templates/", "../t/").
std::string TemplatesFrom(const fs::path& templates, const fs::path& folder) {
    // Both paths are made absolute and normal first, because the relative path is worked out from
    // their text alone, without looking at the disk. From /game/levels to /game/templates it gives
    // "../templates/".
    const std::string rel = fs::absolute(templates)
                                .lexically_normal()
                                .lexically_relative(fs::absolute(folder).lexically_normal())
                                .generic_string();
    // A templates folder that is the level's own folder gives an empty prefix. Otherwise the
    // result ends in a slash, so a file name can follow it directly.
    if (rel.empty() || rel == ".") return "";
    return rel.back() == '/' ? rel : rel + "/";
}

// Sums up a level in one line: the wanted size and difficulty from the request beside what the
// result reached. The random plays' rate is a share, so 0.125 prints as "12.5 %".
std::string Describe(const LevelGenerator::Result& r, const LevelGenerator::Request& q) {
    const bot::LevelLayout& l = r.layout;
    const bot::LayerCheck& c = r.scene.checks.front();
    std::ostringstream s;
    s << LevelGenerator::SizeName(q.size) << " " << l.sizeX << "x" << l.sizeY << ", limit "
      << l.height << ", " << l.obstacles.size()
      << (l.obstacles.size() == 1 ? " obstacle, " : " obstacles, ") << l.stacks.size()
      << (l.stacks.size() == 1 ? " stack" : " stacks") << " of " << l.Boxes()
      << " boxes: difficulty " << Fixed(r.difficulty, 2) << " (target " << Fixed(q.difficulty, 2)
      << " ± " << Fixed(q.band, 2) << "; random " << Fixed(c.random.Rate() * 100.0, 1)
      << " %, slack " << c.slack << ", " << c.forcedBoxes << " forced), layout " << r.drawn
      << " of seed " << q.seed;
    return s.str();
}

// Generates one level into `file` with its proof beside it (or in `options.proofs`) and says so
// on a line starting with `label`: 0 when made, 1 when the generator found none (said on `err`
// after `refused`), 2 when the proof cannot be written.
int MakeOne(LevelGenerator& generator, const LevelGenerator::Request& request, const fs::path& file,
            const std::string& templatePath, const GenerateCommand::Options& options,
            const std::string& label, const std::string& refused, std::ostream& out,
            std::ostream& err) {
    std::string error;
    const std::optional<LevelGenerator::Result> result =
        generator.Generate(request, file.string(), templatePath, &error);
    if (!result) {
        // `refused` goes before the generator's reason. MakeDaily passes the date there, while Run
        // passes nothing.
        err << "boxpack generate: " << refused << error << '\n';
        return 1;
    }
    const fs::path proofs = options.proofs.empty() ? file.parent_path() : fs::path(options.proofs);
    if (!WriteProof(proofs, file, result->scene, request.level, &error)) {
        err << "boxpack generate: " << error << '\n';
        return 2;
    }
    // std::endl flushes, so each level's line shows as soon as it is made, even when the output is
    // a pipe and the run is long.
    out << label << Describe(*result, request) << " -> " << PathExcerpt(file.string()) << std::endl;
    return 0;
}

// The daily levels of `options.days` days from `options.daily`. Each avoids the layouts of the
// build's levels, of the days the build lists before the first one made, and of the days made
// before it in this run, so that a player meets no layout twice. A day's level thus depends on
// its date and the days before it: the range made again from its first date (or extended from
// its last) gives the same bytes.
int MakeDaily(const GenerateCommand::Options& options, const fs::path& folder,
              const fs::path& build, const std::string& templatePath, LevelGenerator& generator,
              std::ostream& out, std::ostream& err) {
    std::string error;
    std::map<std::string, std::string> made;
    int status = 0;
    // Without a build list there are no earlier days to avoid, and the levels made are not listed
    // anywhere.
    if (!build.empty()) {
        const nlohmann::ordered_json data = ReadBuild(build, &error);
        if (data.is_null()) {
            err << "boxpack generate: " << error << '\n';
            return 2;
        }
        if (data.contains("daily") && data["daily"].is_object())
            for (const auto& [date, file] : data["daily"].items()) {
                const std::optional<int> day = UtcDate::Parse(date);
                // Days from the first one on are about to be made again. If their old layouts were
                // avoided, a repeated run would have to turn down the very layouts it chose
                // before. With days 3, 4 and 5 listed and a start at 4, day 3 alone is avoided.
                // Keys that are not dates and paths that are not strings are passed over.
                if (!day || *day >= *options.daily || !file.is_string()) continue;
                // Listed paths start at the build list's folder, not at the current one.
                const fs::path earlier = build.parent_path() / file.get<std::string>();
                if (!generator.AvoidLevelsOf(earlier.string(), &error)) {
                    err << "boxpack generate: " << error << '\n';
                    return 2;
                }
            }
    }
    for (int k = 0; k < options.days; ++k) {
        // Days are plain whole numbers, so adding k crosses the ends of months and years without
        // special cases.
        const int day = *options.daily + k;
        const std::string date = UtcDate::Format(day);
        LevelGenerator::Request request;
        request.seed = DailyLevel::Seed(day);
        request.level = DailyLevel::kElementsOfLevel;
        request.difficulty = DailyLevel::kDifficulty;
        request.band = DailyLevel::kBand;
        request.size = LevelGenerator::Size::Medium;
        request.name = "Daily " + date;
        request.candidates = options.candidates;
        const fs::path file = folder / DailyLevel::FileFor(day);
        const int made1 = MakeOne(generator, request, file, templatePath, options,
                                  "daily " + date + ": ", date + ": ", out, err);
        // A proof that cannot be written ends the run before the build list is touched.
        if (made1 == 2) return 2;
        if (made1 == 1) {
            status = 1;
            // Later days are not tried, since each depends on the days before it. Leaving the loop
            // instead of returning lets the days already made be listed below.
            break;
        }
        // Both paths are resolved first, so links and ".." cannot spoil the relative path. With
        // /game/build.json and /game/days/a.json the entry is "days/a.json", with forward slashes
        // on every platform.
        made[date] = build.empty() ? file.generic_string()
                                   : fs::relative(fs::weakly_canonical(file),
                                                  fs::weakly_canonical(build).parent_path())
                                         .generic_string();
    }
    if (!build.empty() && !made.empty()) {
        if (!AddDailyToBuild(build, made, &error)) {
            err << "boxpack generate: " << error << '\n';
            return 2;
        }
        out << made.size() << (made.size() == 1 ? " daily level" : " daily levels") << " listed in "
            << PathExcerpt(build.string()) << std::endl;
    }
    return status;
}

}  // namespace

bool GenerateCommand::ParseArguments(const std::vector<std::string>& args, Options& out,
                                     std::string* error) {
    // Starts from the defaults, so nothing set by an earlier call stays. After a failure `out` may
    // be partly filled.
    out = Options();
    // Both lambdas return an empty string for success and the message otherwise. The limits passed
    // for the int options fit an int, so the casts after these calls lose nothing.
    auto number = [](const std::string& a, const std::string& v, long long low, long long high,
                     long long& to) -> std::string {
        if (!ParseInt(v, low, high, to))
            return a + ": expected a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", got " + Quoted(v);
        return {};
    };
    auto take = [&](const std::string& a, const std::string& v) -> std::string {
        long long n = 0;
        std::string why;
        if (a == "--seed") {
            // The number is read as signed, so seeds from the command line stop at the largest
            // long long although the field is unsigned.
            if (!(why = number(a, v, 0, std::numeric_limits<long long>::max(), n)).empty())
                return why;
            out.seed = static_cast<uint64_t>(n);
            // Zero is a valid seed, so a flag of its own has to tell it from no seed.
            out.seedGiven = true;
        } else if (a == "--difficulty" || a == "--band") {
            float f = 0.0f;
            // Written as a negated range test so that NaN, which fails every comparison, is
            // refused too.
            if (!ParseFloat(v, f) || !(f >= 0.0f && f <= 1.0f))
                return a + ": expected a number from 0 to 1, got " + Quoted(v);
            if (a == "--band")
                out.band = f;
            else
                out.difficulty = f;
        } else if (a == "--size") {
            if (v == "small")
                out.size = LevelGenerator::Size::Small;
            else if (v == "medium")
                out.size = LevelGenerator::Size::Medium;
            else if (v == "large")
                out.size = LevelGenerator::Size::Large;
            else
                return "--size: expected small, medium or large, got " + Quoted(v);
        } else if (a == "--level" || a == "--first-level") {
            // Starting at 1 keeps 0 free to mean that --first-level was not given, which the
            // checks below rely on.
            if (!(why = number(a, v, 1, 1'000'000, n)).empty()) return why;
            (a == "--level" ? out.level : out.firstLevel) = static_cast<int>(n);
        } else if (a == "--count") {
            // Likewise at least 1, because a count of 0 selects the one-level form.
            if (!(why = number(a, v, 1, 10'000, n)).empty()) return why;
            out.count = static_cast<int>(n);
        } else if (a == "--daily") {
            out.daily = UtcDate::Parse(v);
            if (!out.daily) return "--daily: expected a date YYYY-MM-DD, got " + Quoted(v);
        } else if (a == "--days") {
            if (!(why = number(a, v, 1, 10'000, n)).empty()) return why;
            out.days = static_cast<int>(n);
        } else if (a == "--candidates") {
            if (!(why = number(a, v, 1, 1'000'000, n)).empty()) return why;
            out.candidates = static_cast<int>(n);
        } else {
            // The options left are the paths. An empty one is refused because Options uses the
            // empty string for "not given".
            if (v.empty()) return a + ": expected a path";
            if (a == "--out") out.out = v;
            if (a == "--out-dir") out.outDir = v;
            if (a == "--build") out.build = v;
            if (a == "--proofs") out.proofs = v;
            if (a == "--templates") out.templates = v;
        }
        return {};
    };
    std::string stray;
    if (!WalkArguments(args, {},
                       {"--seed", "--difficulty", "--band", "--size", "--level", "--first-level",
                        "--count", "--candidates", "--daily", "--days", "--out", "--out-dir",
                        "--build", "--proofs", "--templates"},
                       take, stray, error))
        return false;
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // From here the options are checked together, after all are read, so their order on the
    // command line does not matter.
    if (!stray.empty()) return fail("unexpected argument " + QuotedPath(stray));
    if (out.daily) {
        // A day's level is made from its date alone: nothing else may change it.
        if (out.seedGiven || out.difficulty || out.size || out.count != 0 || !out.out.empty() ||
            out.firstLevel != 0)
            return fail(
                "--daily makes each day's level from its date: no --seed, --difficulty, "
                "--size, --count, --first-level or --out with it");
        if (out.outDir.empty()) return fail("--daily needs --out-dir");
        return true;
    }
    // Compares with the default, so an explicit --days 1 passes without --daily.
    if (out.days != 1) return fail("--days goes with --daily");
    if (!out.seedGiven) return fail("--seed is needed");
    // One level must name its file and its difficulty. An episode may leave the difficulty out,
    // and Run then takes each level's target from its number.
    if (out.count == 0) {
        if (out.out.empty()) return fail("--out FILE is needed (or --count N with --out-dir)");
        if (!out.outDir.empty() || out.firstLevel != 0)
            return fail("--out-dir and --first-level go with --count");
        if (!out.difficulty) return fail("--difficulty is needed for one level");
    } else {
        if (out.outDir.empty() || out.firstLevel == 0)
            return fail("--count needs --first-level and --out-dir");
        if (!out.out.empty()) return fail("--out makes one level; an episode goes to --out-dir");
    }
    return true;
}

// Expects options that ParseArguments accepted: it does not check again that a folder, file or
// first level was given.
int GenerateCommand::Run(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    const bool episode = options.count > 0;
    // The output path is made absolute first, so a bare name such as "a.json" has a parent, the
    // current folder.
    const fs::path folder = episode || options.daily ? fs::path(options.outDir)
                                                     : fs::absolute(options.out).parent_path();
    std::error_code e;
    fs::create_directories(folder, e);
    if (e) {
        err << "boxpack generate: cannot make " << PathExcerpt(folder.string()) << ": "
            << e.message() << '\n';
        return 2;
    }
    fs::path build = options.build;
    // A list found this way is treated as if named with --build, so an episode or a daily run also
    // writes to it.
    if (build.empty() && fs::exists(folder / "build.json")) build = folder / "build.json";
    // The templates must lie inside the game's folder: beside the levels or a folder above.
    fs::path templates = options.templates;
    // Climbs from the output folder to the root and takes the nearest templates folder that holds
    // level.json.
    if (templates.empty())
        for (fs::path at = fs::absolute(folder); !at.empty(); at = at.parent_path()) {
            if (fs::exists(at / "templates" / "level.json")) {
                templates = at / "templates";
                break;
            }
            // The root is its own parent, so without this the climb would not end.
            if (at == at.parent_path()) break;
        }
    // Also catches a folder given with --templates that has no level.json.
    if (templates.empty() || !fs::exists(templates / "level.json")) {
        err << "boxpack generate: no level template in "
            << (templates.empty()
                    ? "a templates folder beside " + PathExcerpt(folder.string()) + " or above it"
                    : PathExcerpt(templates.string()))
            << " (--templates DIR)\n";
        return 2;
    }
    const std::string templatePath = TemplatesFrom(templates, folder);

    // One generator serves the whole run and is told of the build's levels before it makes any. A
    // list that does not load stops the run here.
    LevelGenerator generator;
    if (!build.empty() && !generator.AvoidLevelsOf(build.string(), &error)) {
        err << "boxpack generate: " << error << '\n';
        return 2;
    }

    if (options.daily) return MakeDaily(options, folder, build, templatePath, generator, out, err);

    std::vector<std::string> made;
    const int count = episode ? options.count : 1;
    int status = 0;
    for (int k = 0; k < count; ++k) {
        LevelGenerator::Request request;
        request.level = episode ? options.firstLevel + k : options.level;
        // Each level of an episode draws from a seed of its own, so a level is the same
        // whichever episode it is made in.
        request.seed =
            episode ? options.seed * 100'003 + static_cast<uint64_t>(request.level) : options.seed;
        request.difficulty =
            options.difficulty ? *options.difficulty : LevelGenerator::TargetFor(request.level);
        request.band = options.band;
        // Narrows the band when the target comes from the curve; a difficulty the user fixed keeps
        // the band as given. Taking the minimum leaves a --band that is already narrower alone.
        if (!options.difficulty && LevelGenerator::IsBreather(request.level))
            request.band = std::min(request.band, LevelGenerator::kBreatherBand);
        request.size = options.size ? *options.size : LevelGenerator::SizeFor(request.level);
        request.candidates = options.candidates;
        // An episode's files are named by number, such as level31.json, while a single level keeps
        // the path as typed.
        const fs::path file = episode ? folder / ("level" + std::to_string(request.level) + ".json")
                                      : fs::path(options.out);
        const int made1 = MakeOne(generator, request, file, templatePath, options,
                                  "level " + std::to_string(request.level) + ": ", "", out, err);
        if (made1 == 2) return 2;
        if (made1 == 1) {
            // As with the daily levels, the ones made before the failure are still added to the
            // build list, and the exit code stays 1.
            status = 1;
            break;
        }
        made.push_back(file.string());
    }
    // A single level is not added to the list, which then serves just to keep its layout
    // different.
    if (episode && !build.empty() && !made.empty()) {
        std::vector<std::string> entries;
        for (const std::string& file : made)
            entries.push_back(
                fs::relative(fs::weakly_canonical(file), fs::weakly_canonical(build).parent_path())
                    .generic_string());
        // Paths already listed are skipped, so making the same episode again does not list its
        // levels twice.
        if (!AppendToBuild(build, entries, &error)) {
            err << "boxpack generate: " << error << '\n';
            return 2;
        }
        out << made.size() << (made.size() == 1 ? " level" : " levels") << " added to "
            << PathExcerpt(build.string()) << std::endl;
    }
    return status;
}

}  // namespace boxpack
