#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/TemplateCache.h"

namespace boxpack {

class Engine;
class ErrorLog;

// What the inputs of one fuzzing process share, made on first use and never changed by an
// input: the game's components registered, Bullet's pools recycled (PoolRecycler), a folder of
// the game's own (a copy of the shipped assets, and the files an input is written to) and the
// shipped templates, read and checked once. Everything else an input touches is made afresh for
// it: its engine, its files in the folder, its in-memory disk.
class FuzzWorkspace {
public:
    // The environment variable that names the folder (made afresh, anything there removed);
    // without it the folder is a new one under the temporary directory. Messages quote its
    // path: a seeded run repeats its inputs only in a folder of the same path (scripts/fuzz
    // --ci names one).
    static constexpr const char* kFolderVariable = "BOXPACK_FUZZ_FOLDER";
    // A scene that places the template in "fuzz-template.json", in the folder.
    static constexpr const char* kWrapperFile = "fuzz-wrapper.json";

    // The process's workspace; the folder goes when the process ends normally.
    static FuzzWorkspace& Get();
    ~FuzzWorkspace();
    FuzzWorkspace(const FuzzWorkspace&) = delete;
    FuzzWorkspace& operator=(const FuzzWorkspace&) = delete;

    // Removes every file written since the last Clear, so that nothing of an earlier input is
    // found by a later one.
    void Clear();
    // Writes `bytes` as the file `name` in the folder, for this input only, and returns its
    // path.
    std::string Write(const std::string& name, std::string_view bytes);
    // The path of `name` in the folder.
    std::string Path(const std::string& name) const;
    // Gives a new engine the shipped templates, read and checked already.
    void Prepare(Engine& engine) const;

    // What is wrong with a refusal: "" for a message that says something in printable UTF-8
    // (docs/limits.md: text a message quotes is an excerpt of printable UTF-8).
    static std::string CheckRefusal(const std::string& message);
    // What is wrong with the engine's error log: "" when every line is printable UTF-8.
    static std::string CheckLog(const ErrorLog& log);
    // What an input did, for people: "refused: <message>" for each refusal, "ran '<scene>'" when
    // a scene ran, then "log: <line>" for each line of the error log; every line an excerpt.
    static std::string Account(Engine& engine, const std::vector<std::string>& refusals, bool ran);

private:
    FuzzWorkspace();

    std::filesystem::path dir_;
    TemplateCache templates_;
    std::vector<std::filesystem::path> written_;
};

}  // namespace boxpack
