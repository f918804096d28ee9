#pragma once

// The user at the keyboard and the mouse for the on-screen tests of the model's views: text typed and clicks made
// through the X server (XTest) at the place a view has on the screen. Main thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::ui {
class TextField;
class View;
} // namespace platform::ui

namespace viewer::guitests {

// Types |text| on a US layout: letters, digits, "-=;,./!@#$%^&*()_+:?" and "\n" (Return); throws
// std::invalid_argument for any other character.
void typeText(const std::string &text);

// A left click at a screen point.
void click(int x, int y);

// Clicks the middle of |view| once its control is mapped with a size; false when it is not within |within|.
[[nodiscard]] bool clickView(platform::ui::View &view, std::chrono::milliseconds within);

// Clicks into |field| and waits until it has the keyboard focus, so that no typed key goes elsewhere.
[[nodiscard]] bool focusField(platform::ui::TextField &field, std::chrono::milliseconds within);

// Saves pixels (0xRRGGBB, rows top-down, |width| a row) as a PNG file.
[[nodiscard]] bool savePng(const std::vector<std::uint32_t> &pixels, int width, const std::filesystem::path &png);

} // namespace viewer::guitests
