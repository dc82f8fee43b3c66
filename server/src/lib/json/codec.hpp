#pragma once

// The JSON codec of the server: the compact writer every module uses for JSON text.
#include "lib/json/compact_writer.hpp"
