// The headers nearly every test reads, parsed once for all of them (a precompiled header each
// test executable reuses: tests/CMakeLists.txt). Force-included: a test still includes what it
// uses, so that it builds without it.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
