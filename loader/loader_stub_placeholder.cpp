/*
 * Defines a constant array of 536 bytes, every one zero.
 */
#include "loader/loader_stub.h"

const std::array<unsigned char, 536> LoaderStub = {};
