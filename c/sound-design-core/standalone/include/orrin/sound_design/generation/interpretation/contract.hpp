// A saved outside reading of a creation description: the brief an interpreter
// made of it, with digests tying it to that very description, its JSON form
// and the check that it belongs to the prompt and stays buildable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/generation/interpretation/brief.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

inline constexpr std::size_t kMaxInterpretedPromptBytes = 8192;
inline constexpr std::size_t kMaxInterpreterIdentityBytes = 256;

struct Interpretation {
    std::uint32_t version = 4;
    std::string provider;
    std::string model;
    std::string prompt_sha256;    // of the prompt's bytes, lower-case hex
    std::string response_sha256;  // of the interpreter's response; only its form is checked
    Brief brief;
    friend bool operator==(const Interpretation&, const Interpretation&) = default;
};

// Twelve keys in record order; "physical" left out when absent, "sources" when
// empty, non-finite numbers and absent times as null.
Status<json::Error> write_brief(json::Writer& writer, const Brief& brief);
Result<Brief, json::Error> read_brief(const json::Value& value);

Status<json::Error> write_interpretation(json::Writer& writer, const Interpretation& interpretation);
Result<Interpretation, json::Error> read_interpretation(const json::Value& value);
Result<Interpretation, json::Error> interpretation_from_json(std::string_view text);

// The SHA-256 of the text's bytes as 64 lower-case hex digits.
std::string prompt_digest(std::string_view prompt);

// Not blank after trimming White_Space, at most 8192 bytes, no control
// character but tab, line feed and carriage return.
Status<CreationError> check_interpreted_prompt(std::string_view prompt);

// The ordered checks of an interpretation against its request's prompt; the
// first failure is returned.
Status<CreationError> check_interpretation(const Interpretation& interpretation, std::string_view prompt);

}  // namespace orrin::sound_design
