#include "page_placeholders.h"
