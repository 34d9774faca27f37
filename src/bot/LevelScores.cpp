/*
 * Converts checked layers to a tab-separated table and back. Of collects a row from a level and
 * its check, Format prints rows under a fixed header, and Parse accepts that same header and stops
 * at the first line that does not fit. Figures are rounded to four decimals when written, so a row
 * read back can differ slightly from its source.
 */
#include "bot/LevelScores.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace boxpack::bot {
namespace {

// Parse compares the first line with this text exactly. The column order is repeated in Format and
// in Parse's field numbers, so all three change together.
constexpr const char* kHeader =
    "level\tscene\tlayer\tscore\tlow\thigh\tplayers\trandom\tboxes\tforced";

std::string Fixed4(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// std::stoi stops at the first character it cannot use, so the length test is what rejects "12x"
// (2 of 3 characters used). Empty or out-of-range text throws and ends as false.
bool ReadInt(const std::string& field, int& out) {
    size_t used = 0;
    try {
        out = std::stoi(field, &used);
    } catch (...) {
        return false;
    }
    return used == field.size();
}

bool ReadShare(const std::string& field, double& out) {
    size_t used = 0;
    try {
        out = std::stod(field, &used);
    } catch (...) {
        return false;
    }
    // A NaN, which std::stod accepts as text, fails both comparisons and is refused.
    return used == field.size() && out >= 0.0 && out <= 1.0;
}

}  // namespace

LevelScores::Row LevelScores::Of(const LevelScene& level, const LayerCheck& check) {
    Row row;
    row.level = level.level;
    row.scene = std::filesystem::path(level.file).filename().string();
    // The check counts layers from 0, the table from 1.
    row.layer = check.layer + 1;
    row.score = check.difficulty.score;
    row.low = check.difficulty.low;
    row.high = check.difficulty.high;
    row.players = check.difficulty.population.Rate();
    row.random = check.random.Rate();
    row.boxes = check.boxes;
    row.forced = check.difficulty.forcedBoxes;
    return row;
}

std::string LevelScores::Format(const std::vector<Row>& rows) {
    std::string out = std::string(kHeader) + "\n";
    for (const Row& r : rows)
        out += std::to_string(r.level) + "\t" + r.scene + "\t" + std::to_string(r.layer) + "\t" +
               Fixed4(r.score) + "\t" + Fixed4(r.low) + "\t" + Fixed4(r.high) + "\t" +
               Fixed4(r.players) + "\t" + Fixed4(r.random) + "\t" + std::to_string(r.boxes) + "\t" +
               std::to_string(r.forced) + "\n";
    return out;
}

std::optional<std::vector<LevelScores::Row>> LevelScores::Parse(const std::string& text,
                                                                std::string* error) {
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    const auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kHeader)
                return fail("expected the header \"" + std::string(kHeader) + "\"");
            continue;
        }
        // Blank lines are skipped but still counted, so a reported number matches the line in the
        // file.
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        // An empty last field yields no cell: a line ending in its ninth tab counts as 9 fields
        // and is refused.
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() != 10)
            return fail("expected 10 fields, found " + std::to_string(fields.size()));
        Row r;
        r.scene = fields[1];
        if (!ReadInt(fields[0], r.level) || r.level < 1) return fail("level: " + fields[0]);
        if (r.scene.empty()) return fail("no scene");
        if (!ReadInt(fields[2], r.layer) || r.layer < 1) return fail("layer: " + fields[2]);
        if (!ReadShare(fields[3], r.score) || !ReadShare(fields[4], r.low) ||
            !ReadShare(fields[5], r.high))
            return fail("expected a score and its interval from 0 to 1");
        if (!ReadShare(fields[6], r.players) || !ReadShare(fields[7], r.random))
            return fail("expected pass shares from 0 to 1");
        if (!ReadInt(fields[8], r.boxes) || r.boxes < 0) return fail("boxes: " + fields[8]);
        if (!ReadInt(fields[9], r.forced) || r.forced < 0) return fail("forced: " + fields[9]);
        rows.push_back(r);
    }
    // Only wholly empty text gets here with no line read; a header alone gives an empty list of
    // rows, which is a success.
    if (number == 0) {
        if (error) *error = "empty: expected the header line";
        return std::nullopt;
    }
    return rows;
}

}  // namespace boxpack::bot
