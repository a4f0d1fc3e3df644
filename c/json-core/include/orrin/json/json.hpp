// The whole JSON library: Document/Value (reading), the record-mapping helpers
// and Writer.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
