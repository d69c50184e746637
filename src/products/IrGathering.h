#pragma once

#include "processor/Product.h"

/** The early-init hook of the flagship, the Vintry amp and the Ostrel family: copies the
    impulse responses of the product's old folder of its own ("<maker>/<product>/IRs") into
    the shared user IR folder once per process, and for good once a gathering had no failed
    copy ("irs_gathered"). The source files stay. Any thread: one gathering at a time. */
void gatherIrsOnce (const Product& product);
