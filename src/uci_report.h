// The search's reports as the interface prints them: the reporter the search
// calls, installed at start-up.
#pragma once

#include "search_report.h"

// The reporter that prints the search's info lines and its `bestmove`.
extern const search_reporter_t uci_reporter;
