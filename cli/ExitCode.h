#pragma once

// The exit codes of orvelctl, for scripts.
namespace ExitCode {
constexpr int kSuccess = 0;
constexpr int kFailure = 1; // the sensor did not answer, the update failed or was interrupted
constexpr int kUsage = 2;
constexpr int kBadImage = 3;
constexpr int kPortError = 4;
}
