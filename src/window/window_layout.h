#pragma once

#include <QSize>

#include <array>
#include <cstddef>

// The window's design in one place: where each control stands, the caption
// or first text it shows, and where the Tab key goes. Oplever::createControls
// builds the window from these tables and nothing else places a control.
namespace oplever::window {

enum class Control {
    Command2,
    Frame1,
    Combo1,
    Data1,
    ProgressBar1,
    Command1,
    Dir1,
    File1,
    Drive1,
    Label2,
    Label1,
};

struct ControlPlace {
    Control control;
    int x, y, width, height; // in the client area; Combo1's in Frame1
    const char* caption;     // the fixed caption or first text, null where there is none
};

// The area below the menu bar.
inline constexpr QSize kClientSize(484, 473);

// The fixed captions are the same in every language: never translated.
inline constexpr auto kWindowTitle = "Opleveren";
inline constexpr auto kEindeCaption = "Einde";

// In creation order, which is also the stacking order.
// clang-format off
inline constexpr std::array<ControlPlace, 11> kControlPlaces = {{
    {Control::Command2,     360, 288, 105,  89, "Opleveren"},
    {Control::Frame1,        48, 272, 145,  81, "Batch"},
    {Control::Combo1,        24,  32, 105,  21, "Combo1"},
    {Control::Data1,         48, 360,  81,  25, "Data1"},
    {Control::ProgressBar1,  16, 416, 457,  25, nullptr},
    {Control::Command1,     216, 288, 105,  89, "Vuldatabase"},
    {Control::Dir1,          16,  72, 185, 171, nullptr},
    {Control::File1,        240,  32, 129, 201, nullptr},
    {Control::Drive1,        16,  32, 185,  21, nullptr},
    {Control::Label2,        24, 392, 153,  17, "Label2"},
    {Control::Label1,       240, 248, 113,  25, "Label1"},
}};
// clang-format on

// Each control has its row, in the order Control names them.
constexpr bool everyControlInItsRow() {
    for (std::size_t i = 0; i < kControlPlaces.size(); ++i) {
        if (static_cast<std::size_t>(kControlPlaces[i].control) != i) {
            return false;
        }
    }
    return true;
}
static_assert(everyControlInItsRow());

// The frame's caption stands out in a larger font of its own.
inline constexpr double kFrameCaptionPointSize = 13.5;

// The controls the Tab key visits, in order; only they take the focus.
inline constexpr std::array<Control, 6> kTabOrder = {
    Control::Drive1,   Control::File1,    Control::Dir1,
    Control::Command1, Control::Command2, Control::Combo1,
};

} // namespace oplever::window
