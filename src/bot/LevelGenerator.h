#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bot/LevelCheck.h"
#include "bot/LevelLayout.h"

namespace boxpack::bot {

// Makes level scenes of one layer to a target difficulty score (DifficultyModel, measured as
// `boxpack check` measures a layer) from a seed: it draws
// layouts from the elements the level number has introduced, measures each on its modelled
// board, and keeps the first that lands within the band, differs by layout from every level it
// was told to avoid, and that `boxpack check` proves on the written scene (passed through the
// pointer, failed, its difficulty within the band again). The same request gives the same bytes.
class LevelGenerator {
public:
    enum class Size { Small, Medium, Large };

    // What a level number may use; each later level keeps what the earlier ones had.
    struct Elements {
        std::vector<int> kinds;    // into LevelLayout::Kinds()
        std::vector<int> heights;  // height limits in boxes
        int maxObstacles = 0;
        int maxStacks = 2;
        int maxCount = 4;  // boxes in one stack
    };
    static Elements ElementsFor(int level);

    // The shipped curve: the target difficulty of a level number, a saw-tooth that rises over
    // each run of ten levels and from run to run, each run opening on an easier breather level;
    // and the floor size the curve gives it.
    static double TargetFor(int level);
    static Size SizeFor(int level);
    static bool IsBreather(int level);
    // The band a breather of the curve is held to, so that it stays easier than the levels on
    // either side of it within theirs.
    static constexpr double kBreatherBand = 0.04;

    struct Request {
        uint64_t seed = 1;
        double difficulty = 0.3;  // the target score, 0 to 1
        double band = 0.06;       // accepted: difficulty ± band
        Size size = Size::Medium;
        int level = 31;         // the level number the elements are chosen for
        std::string name;       // the scene's name; empty: "Level <level>"
        int candidates = 4000;  // layouts drawn before giving up
    };

    struct Result {
        LevelLayout layout;
        std::string json;         // the scene file as written
        double modelled = 0.0;    // the score measured on the modelled board
        double difficulty = 0.0;  // the check's score, on the written scene
        uint64_t key = 0;         // LevelLayout::CanonicalKey
        int drawn = 0;            // layouts drawn until this one
        LevelScene scene;         // as the check opened it, with the layer's check
    };

    // `trials` random plays measure a layer, every play of the check starts from `seed`, as
    // `boxpack check` does (the defaults are its own).
    explicit LevelGenerator(int trials = 2000, uint64_t checkSeed = 1)
        : trials_(trials),
          checkSeed_(checkSeed),
          model_(LevelCheck(trials, checkSeed).ModelOptions()) {}

    // The one measure of a layer the band is on: the difficulty score the check gives it
    // (DifficultyModel::Score with the check's options), 0 (easy) to 1 (hard).
    double Measure(const Board& board) const;

    // Layouts the generated levels must differ from.
    void Avoid(uint64_t key) { avoid_.insert(key); }
    // Every layer of every level scene of a build list (or one scene), read as the check reads
    // them. False with the reader's message.
    bool AvoidLevelsOf(const std::string& path, std::string* error);
    size_t Avoided() const { return avoid_.size(); }

    // Writes the level to `file` (the templates are named from its folder through
    // `templates`) and proves it; on success the layout is avoided from then on. Nothing, with
    // the reason, when no layout drawn met the band or passed the check: then `file` is as it
    // was (each candidate is written and checked beside it, as `.<name>.candidate.json`).
    std::optional<Result> Generate(const Request& request, const std::string& file,
                                   const std::string& templates, std::string* error);

    static const char* SizeName(Size size);

private:
    int trials_;
    uint64_t checkSeed_;
    DifficultyModel::Options model_;
    std::set<uint64_t> avoid_;
};

}  // namespace boxpack::bot
