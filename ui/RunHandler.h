#pragma once
// Runs a handler of the window; an error escaping it is shown in the application's error
// box and the program goes on. The one place that catches: every handler the window and
// its helpers connect runs through it.

#include <functional>

void RunHandler(const std::function<void()>& handler);
