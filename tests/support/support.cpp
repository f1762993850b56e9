// The test-support library: see the headers in this folder.
#include "support/recording_views.h"
