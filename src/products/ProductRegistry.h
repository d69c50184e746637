#pragma once

#include "products/ProductTable.h"

#include <memory>

class AmpProcessor;
struct Product;

/** Finds the product of the row's code and constructs its processor; none for a code
    that no product has. */
std::unique_ptr<AmpProcessor> ProductRegistry (const ProductTableRow& row);

/** The product of a four-character code, or null. */
const Product* productForCode (const char* code);
