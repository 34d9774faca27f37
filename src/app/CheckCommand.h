#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace boxpack {

// `boxpack check [build list or scene] [--layer N] [--jobs N] [--report DIR] [--record DIR]
// [--observed URL]`: proves every
// layer of every level scene (bot::LevelCheck) and prints one line per layer; with --report it
// also writes the designer's page (CheckReport), with --record each layer's pass as the bot
// played it: `<scene>-layer<N>.json`, an input script, and `<scene>-layer<N>-store.json`, the
// store it starts from, for `boxpack sim <scene> --store … --input …` to play it again.
class CheckCommand {
public:
    struct Options {
        std::string path;       // a build list or one level scene; empty: the shipped build
        int layer = 0;          // from 1; 0: every layer
        int jobs = 1;           // processes checking layers side by side (ParallelCheck)
        std::string reportDir;  // empty: no report
        std::string recordDir;  // empty: no recordings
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
