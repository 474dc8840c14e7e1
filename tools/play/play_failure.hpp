#pragma once

#include <stdexcept>
#include <string>

// A step of the run that did not come about: which player (or "run" for the
// run's own processes), which step, and why.
class PlayFailure : public std::runtime_error {
public:
    PlayFailure(std::string p_who, std::string p_step, const std::string& p_reason)
        : std::runtime_error(p_reason), who(std::move(p_who)), step(std::move(p_step)) {}

    const std::string who;
    const std::string step;
};
