// The settings record and the reading of a check option's value.
#include "settings.h"

#include <strings.h>

options_t options;

bool option_value_is_true(const char* value) {
    return value != nullptr && strcasecmp(value, "true") == 0;
}
