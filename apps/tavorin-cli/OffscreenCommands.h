// The commands that draw off-screen. They run in tavorin-render, which alone loads the
// off-screen OpenGL libraries; tavorin-cli lists them and hands them over to it, so every
// other command starts without loading them.
#pragma once

inline constexpr const char* kRenderProgram = "tavorin-render";

inline constexpr const char* kRenderUsage =
    "render GAMEFOLDER OUT.bmp [--width W] [--height H] [--layout L] [--type T] "
    "[--animation PATH [--at MS]] [(--skill PATH [INDEX] | --kfd PATH) [--frames FIRST..LAST] "
    "[--every K] [--sheet COLUMNS]] [--onion N]";
inline constexpr const char* kRenderSummary =
    "the 3D view drawn off-screen into BMP captures: one frame, or an animation's frames";
