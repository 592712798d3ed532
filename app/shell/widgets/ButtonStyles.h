#pragma once

// The style sheets of the dialogs' text buttons.
namespace ButtonStyles {

// The main action: orange, darker while hovered, grey while disabled.
inline constexpr const char* Orange =
    "QPushButton { background-color: #ff5d48; border: none; border-bottom: 3px solid #e33f2a; "
    "border-radius: 2px; color: white; }"
    "QPushButton:hover { background-color: #cc2e1a; border-bottom: 3px solid #af2311; }"
    "QPushButton:disabled { background-color: #ededed; border-bottom: 3px solid #e6e6e6; }";

// A secondary action: grey.
inline constexpr const char* Grey =
    "QPushButton { background-color: #b6b6b6; border: none; border-bottom: 3px solid #9f9f9f; "
    "border-radius: 2px; color: white; }"
    "QPushButton:hover { background-color: #929292; border-bottom: 3px solid #7f7f7f; }"
    "QPushButton:disabled { background-color: #ededed; border-bottom: 3px solid #e6e6e6; }";

// A button that looks like a link.
inline constexpr const char* Link =
    "background-color: transparent; border:0px solid; padding:0px; color: #9a9a9a;";

} // namespace ButtonStyles
