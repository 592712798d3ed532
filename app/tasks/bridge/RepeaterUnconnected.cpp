/*
 * Connects nothing at all, not even the base class's signals.
 */
#include "RepeaterUnconnected.h"

void RepeaterUnconnected::connectReceiver() {}
