/*
 * Reads, writes and compares variation requests. Reading goes from the whole request down through
 * targets and keys to a parameter name, and the first error ends it. Writing has two levels:
 * VariationRequest::serialize checks the parameter bounds and then calls write_variation_request,
 * which writes whatever it is given. same_request compares exact float bits and so is stricter
 * than numeric equality.
 */
#include "orrin/sound_design/variation/request/request.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/bit_cast.hpp"
#include "orrin/json/mapping.hpp"

namespace orrin::sound_design {

namespace {

// Field positions serve as the case numbers in read_variation_request, and the two tables below
// play the same part for targets and keys. Moving an entry without its case would store values in
// the wrong member.
constexpr json::Field kRequestFields[] = {
    {"version"}, {"seed"}, {"amount"}, {"candidates"}, {"sample_rate"}, {"targets"},
};
constexpr json::Record kRequest{"struct Request", kRequestFields};

constexpr json::Field kTargetFields[] = {{"key"}, {"minimum"}, {"maximum"}};
constexpr json::Record kTarget{"struct Target", kTargetFields};

constexpr json::Field kKeyFields[] = {{"node"}, {"parameter"}};
constexpr json::Record kKey{"struct ParameterKey", kKeyFields};

// JSON has no number for NaN or infinity, so both are written as null and can no longer be told
// apart in the text.
void write_f32(json::Writer& w, float value) {
    if (std::isfinite(value)) {
        w.f32(value);
    } else {
        w.null();
    }
}

// Parsing the name can fail, and the error is then attached to the JSON value so that it points at
// the offending text. Bounds on indexed parameters are a separate matter, handled by
// check_request_keys.
Result<synth::ParameterId, json::Error> read_parameter(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const std::string name, json::read_string(value));
    auto id = synth::ParameterId::parse(name);
    if (!id) return fail(json::invalid_value(value, "a parameter's canonical name"));
    return *id;
}

Result<ParameterKey, json::Error> read_key(const json::Value& value) {
    ParameterKey key;
    ORRIN_TRY(json::read_record(value, kKey, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        if (field == 0) return json::store(key.node.value, json::read_u32(v));
        return json::store(key.parameter, read_parameter(v));
    }));
    return key;
}

Result<Target, json::Error> read_target(const json::Value& value) {
    Target target;
    // The lambda fills target field by field; a failed read returns early and the partly filled
    // target is dropped.
    ORRIN_TRY(json::read_record(value, kTarget, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(target.key, read_key(v));
            case 1: return json::store(target.minimum, json::read_f32(v));
            default: return json::store(target.maximum, json::read_f32(v));
        }
    }));
    return target;
}

}  // namespace

// Does not check parameter bounds. A caller that embeds a request in a larger document should run
// check_request_keys first, as serialize does.
void write_variation_request(json::Writer& w, const VariationRequest& request) {
    w.begin_object();
    w.key("version");
    w.unsigned_integer(request.version);
    w.key("seed");
    w.unsigned_integer(request.seed);
    w.key("amount");
    write_f32(w, request.amount);
    w.key("candidates");
    w.unsigned_integer(request.candidates);
    w.key("sample_rate");
    w.unsigned_integer(request.sample_rate);
    w.key("targets");
    w.begin_array();
    for (const Target& target : request.targets) {
        w.begin_object();
        w.key("key");
        w.begin_object();
        w.key("node");
        w.unsigned_integer(target.key.node.value);
        w.key("parameter");
        // The text is held in a named local so that it is still alive while the writer uses the
        // view.
        const synth::ParameterText name = target.key.parameter.text();
        w.string(name.view());
        w.end_object();
        w.key("minimum");
        write_f32(w, target.minimum);
        w.key("maximum");
        write_f32(w, target.maximum);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

// Reports one general error without saying which target is at fault. A request with no targets
// passes.
Status<json::Error> check_request_keys(const VariationRequest& request) {
    const bool in_bound = std::all_of(request.targets.begin(), request.targets.end(),
                                      [](const Target& t) { return t.key.parameter.within_bound(); });
    if (!in_bound) return fail(json::Error::write("indexed parameter exceeds its bound"));
    return {};
}

Result<std::string, json::Error> VariationRequest::serialize(json::Layout layout) const {
    // Comes before the writer is created, so a bad key produces an error and no partial text.
    ORRIN_TRY(check_request_keys(*this));
    json::Writer w(layout);
    write_variation_request(w, *this);
    return std::move(w).finish();
}

Result<VariationRequest, json::Error> read_variation_request(const json::Value& value) {
    VariationRequest request;
    ORRIN_TRY(json::read_record(value, kRequest, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(request.version, json::read_u32(v));
            case 1: return json::store(request.seed, json::read_u64(v));
            case 2: return json::store(request.amount, json::read_f32(v));
            case 3: return json::store(request.candidates, json::read_u8(v));
            case 4: return json::store(request.sample_rate, json::read_u32(v));
            default:
                // Starts from an empty list, so the result holds only the elements of this value,
                // in their order in the text.
                request.targets.clear();
                return json::read_elements(v, [&](const json::Value& element) -> Status<json::Error> {
                    ORRIN_ASSIGN_OR_RETURN(Target target, read_target(element));
                    request.targets.push_back(target);
                    return {};
                });
        }
    }));
    return request;
}

// The parsed document lives only for this call; the request is built from it before it is
// released.
Result<VariationRequest, json::Error> read_variation_request(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    return read_variation_request(document.root());
}

// Targets must agree in number and order. The four-iterator form of std::equal also compares
// lengths, so a list that is merely a prefix of the other does not match.
bool same_request(const VariationRequest& a, const VariationRequest& b) noexcept {
    // Comparing bits makes a NaN equal to a NaN with the same bits, which == would deny, and keeps
    // 0.0 and -0.0 apart, which == would treat as equal.
    const auto bits = [](float f) { return orrin::bit_cast<std::uint32_t>(f); };
    return a.version == b.version && a.seed == b.seed && bits(a.amount) == bits(b.amount) &&
           a.candidates == b.candidates && a.sample_rate == b.sample_rate &&
           std::equal(a.targets.begin(), a.targets.end(), b.targets.begin(), b.targets.end(),
                      [&](const Target& x, const Target& y) {
                          return x.key == y.key && bits(x.minimum) == bits(y.minimum) &&
                                 bits(x.maximum) == bits(y.maximum);
                      });
}

}  // namespace orrin::sound_design
