// Where the run's library hands its messages: each one whole, without a program's name or a line
// end, for the program that called it to write once, in its own name.
#pragma once

#include <functional>
#include <string>

using MessageSink = std::function<void(const std::string& message)>;
