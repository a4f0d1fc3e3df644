// The four control channels of a block (phase in cycles, amplitude,
// frequency, wavetable position) as polynomials of centred block time with
// interval coefficients, and their arithmetic: re-centring at an interval
// point through lazily filled tables of binomially scaled coefficients, the
// values and rescaled coefficients over a cell window, and the expansion of
// all four channels about the midpoint of a piece of one cell.
//
// Views refer to storage owned elsewhere (the validated control set) and fill
// its tables without synchronisation: one thread at a time. Nothing here
// allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "orrin/synth/phase_reconstruction/enclosure.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

namespace orrin::synth {

inline constexpr std::size_t kChannelCoefficients = 20;
inline constexpr std::size_t kControlChannels = 4;
using ChannelCoefficients = std::array<Enclosure, kChannelCoefficients>;

// One table cell: C(k, a) c_k once filled.
struct TableCell {
    std::uint32_t filled = 0;
    Enclosure value{};
};

// Full triangular tables serve every order; the one-row twins serve order 0
// (values) or order 1 (slopes) only.
enum class TableShape : std::uint8_t { Full, ValueRow, SlopeRow };

inline constexpr std::size_t kFullTableCells = 210;
inline constexpr std::size_t kValueRowCells = 20;
inline constexpr std::size_t kSlopeRowCells = 19;
using FullChannelTable = std::array<TableCell, kFullTableCells>;

class ChannelView {
public:
    // An absent view.
    ChannelView() = default;
    // `coefficients` points at 20 intervals; `table` must have the cell count
    // of `shape`; degree at most 19.
    ChannelView(const Enclosure* coefficients, std::span<TableCell> table, TableShape shape,
                std::uint64_t degree) noexcept;

    bool present() const noexcept { return coefficients_ != nullptr; }
    const Enclosure* coefficients() const noexcept { return coefficients_; }
    const TableCell* table() const noexcept { return table_.data(); }
    std::uint64_t degree() const noexcept { return degree_; }

    // Cell (k, a), filled on first use.
    Enclosure table_cell(std::uint64_t k, std::uint64_t a) const noexcept;
    // d_a(x) = sum_{k=a..n} C(k, a) c_k x^(k-a).
    Enclosure shifted_coefficient(std::uint64_t a, Enclosure x) const noexcept;
    // p(x); a degree-0 view returns c_0 as stored.
    Enclosure value_at(Enclosure x) const noexcept;
    // d_0(x)..d_19(x); `packed` runs the row-wise vector Horner.
    ChannelCoefficients taylor_shift(bool packed, Enclosure x) const noexcept;
    // d_i(x) s^i: the coefficients of p(x + s u) in u.
    ChannelCoefficients shift_and_scale(bool packed, Enclosure x, Enclosure s) const noexcept;

private:
    const Enclosure* coefficients_ = nullptr;
    std::span<TableCell> table_;
    TableShape shape_ = TableShape::Full;
    std::uint64_t degree_ = 0;
};

// The projection rows of the whole cell [0, 1], shared by every panel of a
// control set that spans a whole cell: built on first use, then only read.
struct WholeCellRows {
    enum class State : std::uint8_t { Empty, Built, Failed };
    State state = State::Empty;
    ProjectionRows rows{};
};

struct CellControls;

struct ControlChannels {
    std::array<ChannelView, kControlChannels> views{};
    std::array<Enclosure, kControlChannels> errors{};
    std::uint64_t identity = 0;
    WholeCellRows* whole_cell = nullptr;  // the set's once-state, owned with its storage
    std::uint8_t kernel_mode = 0;

    // Channels 0 and 1 over the window of [lower, upper] in `cell`; step must
    // be finite and positive although it does not enter the values.
    std::optional<std::array<Enclosure, 2>> values_at(std::uint64_t cell, double lower, double upper,
                                                      double step) const noexcept;
    // All four channels.
    std::optional<std::array<Enclosure, 4>> all_values_at(std::uint64_t cell, double lower, double upper,
                                                          double step) const noexcept;
    // Channels 0 and 1 re-centred on the window and scaled by powers of step / 32.
    std::optional<std::array<ChannelCoefficients, 2>> scaled_coefficients(std::uint64_t cell, bool packed, double lower,
                                                                          double upper, double step) const noexcept;
    // All four channels so.
    std::optional<std::array<ChannelCoefficients, 4>> expand_cell(std::uint64_t cell, bool packed, double lower,
                                                                  double upper, double step) const noexcept;
};

// One piece [lower, upper] of one cell with the four channels expanded about
// its midpoint: u in [-1, 1] covers the piece.
struct CellControls {
    std::array<ChannelView, kControlChannels> views{};
    std::array<Enclosure, kControlChannels> errors{};
    std::uint64_t channel_identity = 0;
    std::uint64_t cell = 0;
    double lower = 0.0;
    double upper = 0.0;
    double midpoint = 0.0;
    double half_width = 0.0;
    std::array<ChannelCoefficients, kControlChannels> expansions{};
    Enclosure lower_normalized{};
    Enclosure upper_normalized{};
    std::array<Enclosure, 8> lane_weights{};
    WholeCellRows* whole_cell = nullptr;
    std::uint8_t kernel_mode = 0;
};

enum class CellControlsError : std::uint8_t {
    CellIndex = 0,
    PieceOutsideCell = 1,
    ExpansionFailed = 2,
    DegeneratePiece = 3,
};

std::string message(CellControlsError error);

std::expected<CellControls, CellControlsError> build_cell_controls(const ControlChannels& channels, std::uint64_t cell,
                                                                   const std::array<Enclosure, 8>& lane_weights,
                                                                   double lower, double upper) noexcept;

// The cell controls still refer to the storage of `channels` (true when the
// set's view 0 is absent).
bool channels_match(const CellControls& controls, const ControlChannels& channels) noexcept;

}  // namespace orrin::synth
