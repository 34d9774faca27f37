/*
 * Translates between UTC day numbers, the build list's map from date text to scene file, and the
 * current scene. Open looks a file up by date and DayOf searches the same map by file, so its keys
 * must be in the form UtcDate::Format writes.
 */
#include "flow/DailyLevel.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/UtcDate.h"
#include "platform/data/BuildList.h"

namespace boxpack {

uint64_t DailyLevel::Seed(int day) {
    const UtcDate::Civil c = UtcDate::ToCivil(day);
    // Month and day each take two decimal digits, so 2027-03-09 gives 20270000 + 300 + 9 =
    // 20270309.
    return static_cast<uint64_t>(c.year) * 10000u + static_cast<uint64_t>(c.month) * 100u +
           static_cast<uint64_t>(c.day);
}

std::string DailyLevel::FileFor(int day) {
    return "daily-" + UtcDate::Format(day) + ".json";
}

std::optional<int> DailyLevel::DayOf(Engine& engine) {
    const std::string& file = engine.GetScene().File();
    if (file.empty()) return std::nullopt;
    // The map is keyed by date, so finding a file takes a scan; the earliest key wins if two dates
    // name one file.
    for (const auto& [date, scene] : engine.GetBuildList().daily)
        if (scene == file) return UtcDate::Parse(date);
    return std::nullopt;
}

bool DailyLevel::Open(Engine& engine, int day) {
    const std::map<std::string, std::string>& daily = engine.GetBuildList().daily;
    const auto it = daily.find(UtcDate::Format(day));
    if (it == daily.end()) {
        engine.GetErrorLog().Write("DailyLevel: the build has no daily level for " +
                                   UtcDate::Format(day));
        return false;
    }
    engine.LoadSceneFileLater(it->second);
    return true;
}

std::string DailyLevel::Label(int day) {
    return "DAILY " + UtcDate::Format(day);
}

}  // namespace boxpack
