// Placeholder until the assembled loader lands: the 536 bytes that stand in
// front of every menu image.
#pragma once

#include <array>

extern const std::array<unsigned char, 536> LoaderStub;
