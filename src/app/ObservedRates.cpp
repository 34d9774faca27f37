/*
 * Turns the play counts of a PostgreSQL view into a comparison with the bot's scores. Read runs
 * one query and yields a row per level as played, Match pairs each row with the score of the layer
 * it names, and Print writes the table and then the fit. The fit goes through FitPoints, which
 * filters the pairs, to FitLine, which does the least squares. The steps share no state: the
 * vectors passed along carry everything. A row without a score or with few ended plays stays in
 * the table and is left out of the fit alone.
 */
#include "app/ObservedRates.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "app/CheckReport.h"
#include "bot/LevelCheck.h"

namespace boxpack {

namespace {

// A share from 0 to 1 as a bar of up to 20 characters.
std::string Bar(double share) {
    // The clamp keeps both lengths between 0 and 20; a negative count would become a huge size_t.
    // A share of 0.37 gives 7.4, rounded to 7: seven '#' and thirteen dots.
    const int n = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 20));
    return std::string(static_cast<size_t>(n), '#') + std::string(static_cast<size_t>(20 - n), '.');
}

// "level 4, Level 4 layer 2", or for the plays of builds that named neither, "level 4 (older
// builds)".
std::string Name(const ObservedRates::Observed& o) {
    std::string name = "level " + std::to_string(o.level);
    // A row that lacks either one is named by its level number alone. Layers count from 0 in the
    // data and from 1 in the text, so a stored 1 prints as "layer 2".
    if (!o.scene || !o.layer) return name + " (scene and layer not named)";
    return name + ", " + *o.scene + " layer " + std::to_string(*o.layer + 1);
}

}  // namespace

std::optional<double> ObservedRates::Observed::Rate() const {
    // Nothing, rather than 0, keeps a level without ended plays apart from one that everybody
    // failed. Starts play no part: 3 passes and 1 fail give 0.75 however many plays began.
    if (Ended() == 0) return std::nullopt;
    return static_cast<double>(passes) / Ended();
}

bool ObservedRates::Read(const std::string& url, std::vector<Observed>& out, std::string* error) {
    // Two parallel arrays, each ended by a null. The last argument, 1, makes libpq expand dbname
    // as a connection URL, and since dbname comes last, settings in the URL override the timeout
    // and application name before it.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "boxpack-check", url.c_str(), nullptr};
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn{PQconnectdbParams(keys, values, 1), PQfinish};
    const auto fail = [&](const std::string& why) {
        if (error) {
            std::string m = why;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            *error = "cannot read the observed plays: " + m;
        }
        return false;
    };
    // A failed connection still returns an object, which holds the message and must be released
    // with PQfinish; a null one means that memory ran out.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        return fail(conn ? PQerrorMessage(conn.get()) : "out of memory");
    // The column order here is the index order used in the loop below. NULLS LAST puts the rows
    // that name no layer after the named ones of the same level.
    std::unique_ptr<PGresult, void (*)(PGresult*)> r{
        PQexec(conn.get(),
               "SELECT level, scene, layer, starts, passes, fails FROM level_layer_stats "
               "WHERE level IS NOT NULL ORDER BY level, layer NULLS LAST, scene NULLS LAST"),
        PQclear};
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return fail(PQresultErrorMessage(r.get()));
    // Cleared only once the query has succeeded, so a failure leaves the caller's rows as they
    // were.
    out.clear();
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        Observed o;
        o.level = std::atoi(PQgetvalue(r.get(), i, 0));
        // libpq returns an empty string for a null column, so the null test is what tells an
        // absent scene or layer from an empty name or layer 0.
        if (!PQgetisnull(r.get(), i, 1)) o.scene = PQgetvalue(r.get(), i, 1);
        if (!PQgetisnull(r.get(), i, 2)) o.layer = std::atoi(PQgetvalue(r.get(), i, 2));
        o.starts = std::atoi(PQgetvalue(r.get(), i, 3));
        o.passes = std::atoi(PQgetvalue(r.get(), i, 4));
        o.fails = std::atoi(PQgetvalue(r.get(), i, 5));
        out.push_back(std::move(o));
    }
    return true;
}

std::vector<ObservedRates::Point> ObservedRates::Match(const std::vector<bot::LevelScene>& levels,
                                                       const std::vector<Observed>& observed) {
    std::vector<Point> points;
    for (const Observed& o : observed) {
        // Each row yields one point in the same order, with the score left absent until a layer
        // matches.
        Point p{o, std::nullopt};
        for (const bot::LevelScene& level : levels) {
            // The scene is matched by name and the level number is not compared, so one scene
            // played under two level numbers gets the same score in both points.
            if (!o.scene || level.name != *o.scene) continue;
            for (const bot::LayerCheck& c : level.checks)
                if (o.layer && c.layer == *o.layer) p.score = CheckReport::LayerScore(c);
        }
        points.push_back(std::move(p));
    }
    return points;
}

std::optional<ObservedRates::Fit> ObservedRates::FitLine(
    const std::vector<std::pair<double, double>>& points) {
    // The minimum of 3 also keeps n - 2 above zero in the slope's standard error below.
    if (static_cast<int>(points.size()) < kMinLevels) return std::nullopt;
    const double n = static_cast<double>(points.size());
    double mx = 0, my = 0;
    for (const auto& [x, y] : points) {
        mx += x / n;
        my += y / n;
    }
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    // With practically equal scores the slope would be a division by almost zero: three levels
    // that all score 0.5 give sxx = 0 and no fit.
    if (sxx <= 1e-12) return std::nullopt;
    Fit fit;
    // The points (0, 0.1), (0.5, 0.5) and (1, 0.9) have both means at 0.5, sxx = 0.5 and sxy =
    // 0.4, so the slope is 0.8 and the intercept 0.1.
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    double sse = 0;
    for (const auto& [x, y] : points) {
        const double e = y - (fit.intercept + fit.slope * x);
        sse += e * e;
    }
    fit.rmsError = std::sqrt(sse / n);
    // Two parameters fitted: n - 2 degrees of freedom are left for the residuals.
    fit.slopeError = std::sqrt(sse / (n - 2) / sxx);
    fit.levels = static_cast<int>(points.size());
    return fit;
}

// Uses the same condition as FitPoints; change both together, or the summary's "so far" count
// stops matching what is fitted.
int ObservedRates::Fittable(const std::vector<Point>& points) {
    return static_cast<int>(std::count_if(points.begin(), points.end(), [](const Point& p) {
        return p.score && p.observed.Ended() >= kMinPlays;
    }));
}

std::optional<ObservedRates::Fit> ObservedRates::FitPoints(const std::vector<Point>& points) {
    std::vector<std::pair<double, double>> xy;
    // Rate can be dereferenced because kMinPlays is above zero, so a point that gets through has
    // ended plays.
    for (const Point& p : points)
        if (p.score && p.observed.Ended() >= kMinPlays)
            xy.emplace_back(*p.score, *p.observed.Rate());
    return FitLine(xy);
}

std::string ObservedRates::FitSummary(const std::vector<Point>& points) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3);
    // A fit can be absent with enough points, when their scores are equal: five levels all at 0.8
    // print "5 so far" although 3 would do, which is why the text also asks for scores that
    // differ.
    if (const std::optional<Fit> fit = FitPoints(points)) {
        text << "fit over " << fit->levels << " levels as played: observed = " << fit->intercept
             << " + " << fit->slope << " x score (slope's standard error " << fit->slopeError
             << "), error " << fit->rmsError << " (root mean square)";
    } else {
        text << "fit: needs " << kMinLevels << " levels as played with " << kMinPlays
             << " ended plays each, a score from the check, and scores that differ ("
             << Fittable(points) << " so far)";
    }
    return text.str();
}

void ObservedRates::Print(const std::vector<Point>& points, std::ostream& out) {
    // Formatting into a stream of its own keeps the fixed, two-digit setting from sticking to the
    // caller's stream.
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    text << "observed: each level as played, the bot's score of its layer, real players' pass "
            "rate (passes over plays that ended)\n";
    for (const Point& p : points) {
        text << Name(p.observed);
        if (p.score)
            text << "  bot " << Bar(*p.score) << ' ' << *p.score;
        else
            text << "  bot: not checked";
        const std::optional<double> rate = p.observed.Rate();
        if (!rate) {
            text << "  players: no ended plays yet\n";
            continue;
        }
        const int ended = p.observed.Ended();
        text << "  players " << Bar(*rate) << ' ' << *rate << " (" << ended
             << (ended == 1 ? " play" : " plays") << ")\n";
    }
    text << FitSummary(points) << '\n';
    out << text.str() << std::flush;
}

}  // namespace boxpack
