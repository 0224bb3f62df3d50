// Static exchange evaluation of a capture or move on its target square.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

int static_exchange_eval(const position_t* pos, move_t move);
int static_exchange_sign(const position_t* pos, move_t move);
