// The size of the blocks the recovery tests lay clips out in.
#pragma once

#include <cstddef>

constexpr std::size_t kUnit = 131072;
