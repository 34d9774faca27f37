#include "app/ObservedRates.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "bot/LevelCheck.h"

namespace boxpack {

namespace {

// A share from 0 to 1 as a bar of up to 20 characters.
std::string Bar(double share) {
    const int n = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 20));
    return std::string(static_cast<size_t>(n), '#') + std::string(static_cast<size_t>(20 - n), '.');
}

// The bot's score of a level: the mean difficulty score of its checked layers (0 easy, 1 hard).
std::optional<double> Score(const bot::LevelScene& level) {
    double score = 1.0, low = 1.0, high = 1.0;
    if (!level.Score(score, low, high)) return std::nullopt;
    return score;
}

}  // namespace

std::optional<double> ObservedRates::Observed::Rate() const {
    if (passes + fails == 0) return std::nullopt;
    return static_cast<double>(passes) / (passes + fails);
}

bool ObservedRates::Read(const std::string& url, std::map<int, Observed>& out, std::string* error) {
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
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        return fail(conn ? PQerrorMessage(conn.get()) : "out of memory");
    std::unique_ptr<PGresult, void (*)(PGresult*)> r{
        PQexec(conn.get(),
               "SELECT level, starts, passes, fails FROM level_stats "
               "WHERE level IS NOT NULL ORDER BY level"),
        PQclear};
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return fail(PQresultErrorMessage(r.get()));
    out.clear();
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        Observed o;
        o.starts = std::atoi(PQgetvalue(r.get(), i, 1));
        o.passes = std::atoi(PQgetvalue(r.get(), i, 2));
        o.fails = std::atoi(PQgetvalue(r.get(), i, 3));
        out[std::atoi(PQgetvalue(r.get(), i, 0))] = o;
    }
    return true;
}

std::optional<ObservedRates::Fit> ObservedRates::FitLine(
    const std::vector<std::pair<double, double>>& points) {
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
    if (sxx <= 1e-12) return std::nullopt;
    Fit fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    double sse = 0;
    for (const auto& [x, y] : points) {
        const double e = y - (fit.intercept + fit.slope * x);
        sse += e * e;
    }
    fit.rmsError = std::sqrt(sse / n);
    fit.levels = static_cast<int>(points.size());
    return fit;
}

void ObservedRates::Print(const std::vector<bot::LevelScene>& levels,
                          const std::map<int, Observed>& observed, std::ostream& out) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    text << "observed: level, the bot's difficulty score (0 easy, 1 hard), real players' pass rate "
            "(passes over plays that ended)\n";
    std::vector<std::pair<double, double>> points;
    for (const bot::LevelScene& level : levels) {
        const std::optional<double> score = Score(level);
        if (!score) continue;
        text << "level " << level.level << "  bot " << Bar(*score) << ' ' << *score;
        auto it = observed.find(level.level);
        const std::optional<double> rate = it == observed.end() ? std::nullopt : it->second.Rate();
        if (!rate) {
            text << "  players: no ended plays yet\n";
            continue;
        }
        const int ended = it->second.passes + it->second.fails;
        text << "  players " << Bar(*rate) << ' ' << *rate << " (" << ended
             << (ended == 1 ? " play" : " plays") << ")\n";
        if (ended >= kMinPlays) points.emplace_back(*score, *rate);
    }
    if (const std::optional<Fit> fit = FitLine(points)) {
        text << "fit over " << fit->levels << " levels: observed = " << std::setprecision(3)
             << fit->intercept << " + " << fit->slope << " x score, error " << fit->rmsError
             << " (root mean square)\n";
    } else {
        text << "fit: needs " << kMinLevels << " levels with " << kMinPlays
             << " ended plays each and scores that differ (" << points.size() << " so far)\n";
    }
    out << text.str() << std::flush;
}

}  // namespace boxpack
