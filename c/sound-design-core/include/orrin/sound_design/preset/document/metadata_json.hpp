// The `Metadata` record inside preset files: exactly the keys title,
// description, tags and favorite, all required. Reading applies no limit;
// every reader of presets validates afterwards.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/preset/document/metadata.hpp"

namespace orrin::sound_design {

Result<Metadata, json::Error> read_metadata(const json::Value& value);
// Keys in field order, in the writer's layout.
void write_metadata(json::Writer& writer, const Metadata& metadata);

}  // namespace orrin::sound_design
