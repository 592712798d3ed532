#include "SendTestSupport.h"
