#pragma once

#include <string_view>
#include <vector>

namespace boxpack::collector {

// The database's tables, views and functions, as numbered migrations: a database holds the
// numbers it has taken in schema_migrations, and a collector at start applies the ones it lacks,
// in order, each in a transaction of its own (docs/analytics.md lists what they make). A
// migration once shipped is never edited: a change is a new one.
class Schema {
public:
    struct Migration {
        int version;
        std::string_view name;
        std::string_view sql;
    };
    static const std::vector<Migration>& Migrations();
    // The advisory lock that collectors starting together take around migrating.
    static constexpr long long kMigrationLock = 0x626f787061636b;  // "boxpack"
};

}  // namespace boxpack::collector
