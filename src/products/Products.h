#pragma once

#include "processor/Product.h"

/** Accessors of the six products; each returns the same record for the life of the process. */
namespace products
{
const Product& varnel();
const Product& vintry();
const Product& ostrel();
const Product& kelbry();
const Product& tamsel();
const Product& corvane();
} // namespace products
