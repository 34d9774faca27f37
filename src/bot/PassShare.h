#pragma once

namespace boxpack::bot {

// A share of plays that passed, with its 95 % confidence interval (Wilson's score interval,
// which stays inside [0, 1] and is honest near 0 and 1, where hard and easy levels lie).
struct PassShare {
    int passed = 0;
    int trials = 0;

    double Rate() const;
    double Low() const;
    double High() const;
};

}  // namespace boxpack::bot
