/*
 * Holds the one installed host pointer; install replaces it and null clears it.
 */
#include "TransItemHost.h"

namespace {
TransItemHost* s_host = nullptr;
}

TransItemHost* TransItemHost::current()
{
    return s_host;
}

void TransItemHost::install(TransItemHost* host)
{
    s_host = host;
}
