// Static exchange evaluation of a capture or move on its target square.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

int static_exchange_eval(const position_t* pos, move_t move);
// 1 when the exchange cannot lose (the victim worth at least the mover, or a
// king moving), else the value of the exchange.
int static_exchange_sign(const position_t* pos, move_t move);
// Whether static_exchange_sign is negative, told sooner where the first
// recapture already makes the exchange lose.
bool static_exchange_loses(const position_t* pos, move_t move);
// Whether static_exchange_sign is below `threshold`, told sooner where a
// bound of the exchange already decides it.
bool static_exchange_below(const position_t* pos, move_t move, int threshold);
