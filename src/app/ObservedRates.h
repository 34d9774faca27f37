#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxpack {

namespace bot {
struct LevelScene;
}

// `boxpack check --observed postgresql://…`: how real players do beside what the bot measures.
// Reads the plays of each level as played (level number, scene, layer) from the collector's
// database (its view level_layer_stats), prints each one's observed pass rate beside the bot's
// score of that scene's layer (CheckReport::LayerScore) with a bar for each, and once enough of
// them have enough plays, the straight line that maps the score to the observed rate, with its
// error. The report (CheckReport) charts the same.
class ObservedRates {
public:
    // One level as played, as the database counts its plays.
    struct Observed {
        int level = 0;
        // Absent for the plays of builds whose events did not name them.
        std::optional<std::string> scene;
        std::optional<int> layer;
        int starts = 0;
        int passes = 0;
        int fails = 0;
        // Passes over plays that ended; nothing before one has.
        std::optional<double> Rate() const;
        int Ended() const { return passes + fails; }
    };
    // A level as played beside the bot's score of its scene's layer (absent when the check did
    // not measure that layer of that scene).
    struct Point {
        Observed observed;
        std::optional<double> score;
    };
    // observed = intercept + slope * score, fitted by least squares.
    struct Fit {
        double intercept = 0.0;
        double slope = 0.0;
        double rmsError = 0.0;    // the root of the mean squared residual
        double slopeError = 0.0;  // the standard error of the slope
        int levels = 0;
    };
    // The fewest ended plays a level as played needs to count in the fit, and the fewest such
    // levels to fit.
    static constexpr int kMinPlays = 20;
    static constexpr int kMinLevels = 3;

    // Every level as played, by level number, scene and layer. False with the reason when the
    // database cannot be read (the URL is never quoted: it may hold a password).
    static bool Read(const std::string& url, std::vector<Observed>& out, std::string* error);
    // Each level as played beside the bot's score of its scene (by name) and layer.
    static std::vector<Point> Match(const std::vector<bot::LevelScene>& levels,
                                    const std::vector<Observed>& observed);
    // The fit of (score, observed) points; nothing for fewer than kMinLevels or when every score
    // is the same.
    static std::optional<Fit> FitLine(const std::vector<std::pair<double, double>>& points);
    // The fit over the points with a score and at least kMinPlays ended plays.
    static std::optional<Fit> FitPoints(const std::vector<Point>& points);
    // How many points the fit may use (a score and kMinPlays ended plays).
    static int Fittable(const std::vector<Point>& points);
    // One line of what the fit found, or of what it still needs.
    static std::string FitSummary(const std::vector<Point>& points);
    // The table, the bars and the fit.
    static void Print(const std::vector<Point>& points, std::ostream& out);
};

}  // namespace boxpack
