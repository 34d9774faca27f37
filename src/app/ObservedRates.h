#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace boxpack {

namespace bot {
struct LevelScene;
}

// `boxpack check --observed postgresql://…`: how real players do beside what the bot measures.
// Reads each level's plays from the collector's database (its view level_stats), prints each
// checked level's observed pass rate beside the bot's difficulty score (bot::DifficultyModel,
// the mean over the level's checked layers) with a bar for each, and once enough levels have
// enough plays, the straight line that maps the score to the observed rate, with its error: the
// calibration of the score against real players.
class ObservedRates {
public:
    // A level's plays as the database counts them.
    struct Observed {
        int starts = 0;
        int passes = 0;
        int fails = 0;
        // Passes over plays that ended; nothing before one has.
        std::optional<double> Rate() const;
    };
    // observed = intercept + slope * score, fitted by least squares.
    struct Fit {
        double intercept = 0.0;
        double slope = 0.0;
        double rmsError = 0.0;  // the root of the mean squared residual
        int levels = 0;
    };
    // The fewest ended plays a level needs to count in the fit, and the fewest levels to fit.
    static constexpr int kMinPlays = 20;
    static constexpr int kMinLevels = 3;

    // Each level's plays, by level number. False with the reason when the database cannot be
    // read (the URL is never quoted: it may hold a password).
    static bool Read(const std::string& url, std::map<int, Observed>& out, std::string* error);
    // The fit of (score, observed) points; nothing for fewer than kMinLevels or when every score
    // is the same.
    static std::optional<Fit> FitLine(const std::vector<std::pair<double, double>>& points);
    // The table, the bars and the fit for the levels the check measured (their checks filled).
    static void Print(const std::vector<bot::LevelScene>& levels,
                      const std::map<int, Observed>& observed, std::ostream& out);
};

}  // namespace boxpack
