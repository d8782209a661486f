// The version every companion program prints for --version.
#pragma once

constexpr const char* narcissistic_version = "1.1.0";
