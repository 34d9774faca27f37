#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bot/Board.h"
#include "bot/DifficultyModel.h"
#include "bot/LevelPath.h"
#include "bot/LevelVariety.h"
#include "bot/PassShare.h"
#include "platform/core/Math.h"
#include "platform/data/BuildList.h"
#include "platform/host/Host.h"
#include "platform/sim/InputScript.h"

namespace boxpack::bot {

// What the check found on one layer of a level scene.
struct LayerCheck {
    int layer = 0;  // from 0
    int boxes = 0;  // on the conveyor at the start
    int moves = 0;  // the move budget at the start

    // The planner's pass from the start, and over each planned box the world point of its top
    // centre (where the report numbers it). Empty with `passProblem` when there is none.
    std::vector<Placement> plan;
    std::vector<Vec3> planTops;

    // Passable: the plan played through the pointer to the success screen.
    bool passed = false;
    std::string passProblem;
    // That play as an input script, from the load on: `boxpack sim` plays it again on the same
    // scene with the same seed (1/60 s frames) and a store of `Level` and `CurrentLayer` as
    // the check had them (StartStore).
    InputScript passInput;
    uint64_t passFrames = 0;  // the frames it ran
    // Failable: played to the fail screen, with a drop struck back as too high where the layer
    // allows one (`canStrike`).
    bool failed = false;
    bool canStrike = false;
    bool struck = false;
    std::string failProblem;

    // Random plays that pass, `trials` for each conveyor a player may get (see `variants`).
    PassShare random;
    // The agents and the difficulty score (DifficultyModel) of the conveyor at the start; with
    // varied counts, the score is the mean of every conveyor's, its interval from the lowest
    // low to the highest high, and the population's runs are those of every conveyor.
    LayerDifficulty difficulty;
    // What the layer is made of at the start: its floor, limit, obstacles and conveyor.
    LevelVariety::Layer layout;
    // Moves left over once the plan is played, and along the plan the boxes whose every allowed
    // place keeps the layer passable (free) and those with one such place (forced).
    int slack = 0;
    int freeBoxes = 0;
    int forcedBoxes = 0;

    // Stacks flagged to vary their count draw it at the start: the conveyors seen over many
    // draws (1 to 3 counts per flagged stack), and how many of them the planner can pass. Both 0
    // when no stack varies.
    int variants = 0;
    int variantsPassed = 0;

    // The drag tutorial's drop marker: where the first box dropped on it lands.
    enum class Marker {
        None,     // no tutorial runs on this layer
        Sound,    // the box is placed and the layer stays passable
        Misses,   // the box is not placed there (struck back, no place, out of reach)
        Strands,  // the box is placed, but no way on passes the layer
    };
    Marker marker = Marker::None;
    std::string markerNote;  // where it landed, or why it did not

    bool Passable() const { return passed && variantsPassed == variants; }
    bool Failable() const { return failed && (struck || !canStrike); }
    bool MarkerSound() const { return marker == Marker::None || marker == Marker::Sound; }
    bool Ok() const { return Passable() && Failable() && MarkerSound(); }
    // One line for the designer: the verdict and every measure.
    std::string Line(int level) const;
};

// One level scene of what is checked.
struct LevelScene {
    int buildIndex = -1;  // -1: a scene checked on its own, outside a build
    std::string file;
    std::string name;  // the scene's name
    int level = 1;     // the level number the game shows for it
    int layers = 0;
    // The layer a player arrives on, following the build from its first level (LevelPath); -1
    // for a scene checked on its own, whose every layer is checked.
    int pathLayer = -1;
    std::vector<LayerCheck> checks;

    // The store a layer's plays start from: {"CurrentLayer": layer, "Level": level}.
    std::string StartStore(int layer) const;

    // The mean difficulty score of the checked layers, and the mean of their intervals' ends;
    // nothing checked: 1 (and false).
    bool Score(double& score, double& low, double& high) const;
    bool Ok() const;
};

// `boxpack check`: loads a build list (or one level scene) with the game's reader, and proves
// each layer of each level scene by playing it headless through the pointer with the level bot.
// Every play starts from the same seed, so the figures repeat run after run.
class LevelCheck {
public:
    LevelCheck() = default;
    // `trials` random plays per layer; `seed` for the engine's random generator at every load.
    LevelCheck(int trials, uint64_t seed) : trials_(trials), seed_(seed) {}

    // Reads the build list or scene and loads every scene with the real reader, finding the
    // level scenes (those with a container). A build's levels are those a player meets from its
    // first level (levelStartAt, on layer 0: a first visit in a build from level 1), in order, each
    // with the layer it is played on (LevelPath), every level scene once; a scene on its own is one
    // level of every layer. False with the reader's message, as it gives it, on the first file that
    // does not load or when there is no level scene.
    bool Open(const std::string& path, std::string* error);
    std::vector<LevelScene>& Levels() { return levels_; }
    const std::vector<LevelScene>& Levels() const { return levels_; }
    // The layers of the build's level scenes no player reaches (empty for a scene on its own),
    // each as the scene's file and the layer (from 0).
    const std::vector<std::pair<std::string, int>>& Unreached() const { return unreached_; }
    const BuildList& Build() const { return build_; }

    // Checks one layer of one level scene: a pass, a failure and (where the tutorial runs) the
    // marker's drop, each played from a fresh load; the plan, the random plays and the slack
    // from the board at the start.
    LayerCheck CheckLayer(const LevelScene& level, int layer) const;

    // The measures alone, with no play: the random plays, the agents and the score of every
    // conveyor a player may get on the layer (`boxes`, `moves`, `random`, `difficulty`,
    // `variants`). Nothing measured (no trials) when the layer does not load.
    LayerCheck Measure(const LevelScene& level, int layer) const;

    // The options the check scores a layer with (DifficultyModel::Score): its seed, its random
    // plays and its planner's limit. The generator measures its candidates with the same.
    DifficultyModel::Options ModelOptions() const;

    // A play of `level` at `layer`: a host of its own (an in-memory store, no data folder)
    // seeded with `seed` and loaded as a player arrives there. Null with the load's refusal.
    std::unique_ptr<Host> Play(const LevelScene& level, int layer, uint64_t seed,
                               std::string* error) const;
    std::unique_ptr<Host> Play(const LevelScene& level, int layer, std::string* error) const {
        return Play(level, layer, seed_, error);
    }

    // Loads `level` in the engine of another host (the report's window) at `layer` as a player
    // arrives there, with the check's seed.
    bool Load(Engine& engine, const LevelScene& level, int layer, std::string* error) const;

private:
    void PlayPass(const LevelScene& level, LayerCheck& check) const;
    // Measures `board`, the layer's start, and the other conveyors a player may get on it.
    void Measure(const LevelScene& level, LayerCheck& check, const Board& board) const;
    // The conveyors a player may get on `layer` (`start` with the counts of flagged stacks
    // drawn otherwise); just `start` when no stack varies.
    std::vector<Board> Variants(const LevelScene& level, int layer, const Board& start) const;
    void PlayFail(const LevelScene& level, LayerCheck& check) const;
    void PlayMarker(const LevelScene& level, LayerCheck& check) const;

    int trials_ = 2000;
    uint64_t seed_ = 1;
    std::string buildPath_;  // the build list the level scenes are played from; empty: none
    BuildList build_;
    std::vector<LevelScene> levels_;
    std::vector<std::pair<std::string, int>> unreached_;
};

}  // namespace boxpack::bot
