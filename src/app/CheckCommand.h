#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace boxpack {

// `boxpack check [build list or scene] [--layer N] [--every-layer] [--jobs N] [--report DIR]
// [--record DIR] [--scores FILE] [--observed URL]`: follows a build's levels as a player meets
// them, proves the layer each is played on (bot::LevelCheck; every layer of a scene given on its
// own, or with --every-layer), and prints one line per layer; with --report it also writes the
// designer's page (CheckReport), with --record each layer's pass as the bot played it:
// `<scene>-layer<N>.json`, an input script, and `<scene>-layer<N>-store.json`, the store it
// starts from, for `boxpack sim <scene> --store … --input …` to play it again, with --scores the
// figures of every checked layer in a table (bot::LevelScores).
class CheckCommand {
public:
    struct Options {
        std::string path;         // a build list or one level scene; empty: the shipped build
        int layer = 0;            // from 1; 0: the layer each level is played on
        bool everyLayer = false;  // every layer of every level scene, reached or not
        int jobs = 1;             // processes that check layers side by side (CheckJobs)
        std::string reportDir;    // empty: no report
        std::string recordDir;    // empty: no recordings
        std::string scoresFile;   // empty: no table of scores
        // The collector's database (postgresql://…): each level's observed pass rate beside the
        // bot's score (ObservedRates); empty: none.
        std::string observedUrl;
    };

    // Parses `check` arguments (without the "check" word). False with a message on bad ones.
    static bool ParseArguments(const std::vector<std::string>& args, Options& out,
                               std::string* error);
    // Runs the check; returns the exit code: 0 when every checked layer is passable and
    // failable (and its tutorial marker sound), 1 when one is not or the report could not be
    // written, 2 on a file that does not load. The lines go to `out`, the reader's refusal and
    // other errors to `err`.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
};

}  // namespace boxpack
